#include "print/print_command.h"

#include <QApplication>
#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "datetime/clock.h"
#include "datetime/date_parser.h"
#include "datetime/timeval.h"
#include "fileio/safe_file.h"
#include "model/calendar.h"
#include "platform/gui_text.h"
#include "print/paper_context.h"
#include "print/printout.h"
#include "views/view_host.h"

namespace {

constexpr const char* print_usage =
    "Usage: dravix print FILE OUT [--view day|week|month] [--from WHEN] [--to WHEN] [--landscape]\n";

// The printable area leaves this much paper on every side, as a printer
// would.
constexpr qreal page_margin_mm = 10;

struct print_request_t {
    std::string file;
    std::string out;
    view_kind view = view_kind::month;
    std::optional<std::string> from_text;
    std::optional<std::string> to_text;
    bool landscape = false;
};

std::optional<view_kind> view_named(std::string_view name)
{
    if (name == "day")
        return view_kind::day;
    if (name == "week")
        return view_kind::week;
    if (name == "month")
        return view_kind::month;
    return std::nullopt;
}

// The arguments after "print"; 0, or 2 with the message written.
int parse_request(const cli_args& args, print_request_t& request, std::ostream& err)
{
    std::size_t files = 0;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--view" || arg == "--from" || arg == "--to")) {
            if (i + 1 >= args.size()) {
                err << "dravix print: " << arg << (arg == "--view" ? " needs day, week or month\n" : " needs a date\n")
                    << print_usage;
                return 2;
            }
            const std::string& value = args[++i];
            if (arg == "--view") {
                const auto view = view_named(value);
                if (!view) {
                    err << "dravix print: unknown view '" << value << "'\n" << print_usage;
                    return 2;
                }
                request.view = *view;
            } else {
                (arg == "--from" ? request.from_text : request.to_text) = value;
            }
        } else if (options && arg == "--landscape") {
            request.landscape = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            err << "dravix print: unknown option '" << arg << "'\n" << print_usage;
            return 2;
        } else if (files < 2 && !arg.empty()) {
            (files == 0 ? request.file : request.out) = arg;
            ++files;
        } else {
            err << print_usage;
            return 2;
        }
    }
    if (files < 2) {
        err << print_usage;
        return 2;
    }
    return 0;
}

// The whole text must be one date specification.
std::optional<std::time_t> moment_of(const std::string& text)
{
    std::time_t when = 0;
    const char* rest = nullptr;
    if (parse_date(text.c_str(), when, rest) != 0 || *rest != '\0')
        return std::nullopt;
    return when;
}

// The period of the request: from the page of --from, or of today, through
// the page of --to, or that first page alone. 0, or 2 with the message
// written.
int period_of(const print_request_t& request, std::time_t& from, std::time_t& to, std::ostream& err)
{
    for (const auto* text : {&request.from_text, &request.to_text}) {
        if (*text && !moment_of(**text)) {
            err << "dravix print: cannot read the date '" << **text << "'\n";
            return 2;
        }
    }
    from = request.from_text ? *moment_of(*request.from_text) : now();
    to = request.to_text ? *moment_of(*request.to_text) : from;
    return 0;
}

// What the safe replacement reports, worded as the other subcommands word it.
void report_write_failure(const std::string& path, const replace_failure_t& failure, std::ostream& err)
{
    const std::string& target = failure.target.empty() ? path : failure.target;
    const std::string reason = failure.system_text.empty() ? "cannot be written" : failure.system_text;
    if (failure.step == replace_step::backup) {
        err << named_failure(backup_name(target), reason,
                             "Cannot create backup file " + backup_name(target) + ".\n" + failure.system_text);
        return;
    }
    std::string message = failure.step == replace_step::create ? "Cannot open file" : "Cannot print calendar";
    if (!failure.system_text.empty())
        message += "\n" + failure.system_text;
    err << named_failure(target, reason, message);
}

QPageSize paper_size()
{
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                        : QPageSize::A4);
}

// The pages as a PDF document into `pdf`; false when nothing could be drawn.
bool render_pdf(printout_c& printout, bool landscape, QByteArray& pdf)
{
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&buffer);
    writer.setTitle(printout.title());
    writer.setCreator(QStringLiteral(DRAVIX_PRODUCT_NAME " " DRAVIX_PRODUCT_VERSION));
    writer.setPageLayout(QPageLayout(paper_size(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(page_margin_mm, page_margin_mm, page_margin_mm, page_margin_mm),
                                     QPageLayout::Millimeter));
    return printout.print(writer);
}

// Draws the pages and writes them to the output; the exit code.
int print_pages(const print_request_t& request, calendar_c& book, const std::vector<std::time_t>& dates,
                std::ostream& err)
{
    // No window is ever shown, so no display is needed; the same platform
    // everywhere also makes the pages the same with or without a desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error holds this command's messages alone, not the notes of
    // the toolkit (a missing runtime folder and the like).
    static QtMessageHandler toolkit_handler = nullptr;
    toolkit_handler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if ((type == QtCriticalMsg || type == QtFatalMsg) && toolkit_handler)
                toolkit_handler(type, context, text);
        });
    int qt_argc = 1;
    char program[] = "dravix";
    char* qt_argv[] = {program, nullptr};
    QApplication qapp(qt_argc, qt_argv);
    QApplication::setApplicationName(QStringLiteral(DRAVIX_PRODUCT_NAME));

    paper_context_c paper(book);
    view_host_c host;
    host.frame = &paper;
    paper.set_host(&host);
    paper.set_current_date(dates.front());
    host.show_view(request.view);

    printout_c printout(printout_title(&book, request.file), host);
    printout.set_pages(static_cast<int>(dates.size()), [&](int page) {
        paper.set_current_date(dates[static_cast<std::size_t>(page - 1)]);
        paper.repaint_view();
    });

    const auto writer = [&](std::ostream& o) {
        QByteArray pdf;
        if (!render_pdf(printout, request.landscape, pdf))
            return false;
        o.write(pdf.constData(), pdf.size());
        return static_cast<bool>(o);
    };
    std::string error;
    replace_failure_t failure;
    if (replace_file(request.out, writer, true, error, &failure) != 0) {
        report_write_failure(request.out, failure, err);
        return 1;
    }
    return 0;
}

}  // namespace

std::vector<std::time_t> print_page_dates(view_kind view, std::time_t from, std::time_t to)
{
    std::vector<std::time_t> dates;
    // The first day of the page that holds t, and the next page's.
    const auto page_of = [view](std::time_t t) {
        switch (view) {
        case view_kind::day: return day_noon(t);
        case view_kind::week: return pane_noon(t, 0);
        case view_kind::month: return month_day_noon(t, 1);
        }
        return day_noon(t);
    };
    const auto next_page = [view](std::time_t page) {
        switch (view) {
        case view_kind::day: return step_days(page, 1);
        case view_kind::week: return step_days(page, 7);
        case view_kind::month: return month_after(page);
        }
        return page;
    };
    const std::time_t today_page = page_of(now());
    const std::time_t today = day_noon(now());
    const std::time_t last = page_of(to);
    for (std::time_t page = page_of(from); page <= last;) {
        dates.push_back(page == today_page ? today : page);
        const std::time_t next = next_page(page);
        // At the end of the representable years a step stays where it is.
        if (next <= page)
            break;
        page = next;
    }
    return dates;
}

int run_print_command(int argc, char** argv, std::ostream& err)
{
    print_request_t request;
    if (const int code = parse_request(cli_args(argv + 2, argv + argc), request, err))
        return code;
    std::time_t from = 0;
    std::time_t to = 0;
    if (const int code = period_of(request, from, to, err))
        return code;
    const std::vector<std::time_t> dates = print_page_dates(request.view, from, to);
    if (dates.empty()) {
        err << "dravix print: the period ends before it begins\n";
        return 2;
    }
    // Like an export, the output is written under its lock, so that it never
    // replaces a calendar that another Dravix has open.
    const std::unique_ptr<calendar_lock_c> lock = lock_for_command(request.out, err);
    if (!lock)
        return 1;
    // Read as the window reads it: its own appointments black, those of
    // included calendars grey. Nothing is saved.
    calendar_c book;
    if (!load_for_command(request.file, book, err))
        return 1;
    const int code = print_pages(request, book, dates, err);
    if (code == 0)
        lock->remove_stale_temporaries();
    return code;
}
