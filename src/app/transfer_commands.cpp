#include "app/transfer_commands.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "app/calendar_document.h"
#include "app/dialog_runner.h"
#include "app/save_dialog.h"
#include "datetime/clock.h"
#include "format/calfile.h"
#include "format/export_file.h"
#include "format/ical.h"
#include "format/import.h"
#include "model/calendar.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"
#include "platform/view_context.h"

namespace {

// What an import can change in a book, taken before it, so that an import
// that fails puts the book back as it was: the readers only add records
// and included books, and the text reader sets the title. A record is
// added only when no equal one is held, so removing a new record by
// equality takes that very record.
class book_checkpoint_c {
public:
    explicit book_checkpoint_c(calendar_c& book)
        : book_(book),
          title_(book.title),
          last_notified_(book.last_notified),
          changed_field_(book.changed),
          changed_(book.is_changed())
    {
        for (const one_time_appointment_c* r : book.onetime)
            one_time_.insert(r);
        for (const recurring_appointment_c* r : book.repeating)
            repeating_.insert(r);
        for (const auto& e : book.includes.entries())
            included_.insert(e->book.get());
    }

    void restore()
    {
        remove_new(book_.onetime, one_time_);
        remove_new(book_.repeating, repeating_);
        std::vector<const calendar_c*> new_books;
        for (const auto& e : book_.includes.entries())
            if (!included_.count(e->book.get()))
                new_books.push_back(e->book.get());
        for (const calendar_c* b : new_books)
            book_.includes.take(b);
        book_.title = title_;
        book_.last_notified = last_notified_;
        book_.changed = changed_field_;
        if (!changed_)
            book_.clear_changed();
    }

private:
    // Works for both record lists: whatever is in the list but not among the old addresses came
    // with the import. The removals wait until the walk is over, as they alter the list.
    template <class List, class Record>
    static void remove_new(List& list, const std::unordered_set<const Record*>& old)
    {
        std::vector<const Record*> added;
        for (const Record* r : list)
            if (!old.count(r))
                added.push_back(r);
        for (const Record* r : added)
            list.remove(r);
    }

    calendar_c& book_;
    std::string title_;
    std::time_t last_notified_;
    bool changed_field_;
    bool changed_;
    std::unordered_set<const one_time_appointment_c*> one_time_;
    std::unordered_set<const recurring_appointment_c*> repeating_;
    std::unordered_set<const calendar_c*> included_;
};

// Whether the file at path is one the iCalendar reader would read: its
// first bytes, as the import chooses its reader. Never waits (a FIFO is no
// regular file, and the import says so).
bool is_icalendar_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    char start[32] = {};
    ssize_t n = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, start, sizeof start);
    ::close(fd);
    const std::string_view first(start, n > 0 ? static_cast<std::size_t>(n) : 0);
    for (const ascii_reader_t& r : ascii_readers)
        if (!r.header.empty() && first.starts_with(r.header))
            return r.read == read_ical;
    return false;
}

// Every appointment of the list, taken out of it (from its end, which
// moves nothing).
template <class T>
std::vector<std::unique_ptr<T>> take_all(appointment_list_of<T>& list)
{
    std::vector<std::unique_ptr<T>> taken;
    taken.reserve(list.size());
    while (list.size() > 0)
        taken.push_back(list.remove(list.at(list.size() - 1)));
    return taken;
}

}  // namespace

// An iCalendar import under way: the file, the folder of the helper's
// calendar file, and the busy pointer while it runs.
struct transfer_commands_c::helper_run_t {
    std::string path;
    QTemporaryDir folder;
    const calendar_c* book = nullptr;  // the calendar it goes into

    helper_run_t() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~helper_run_t() { QGuiApplication::restoreOverrideCursor(); }
    helper_run_t(const helper_run_t&) = delete;
    helper_run_t& operator=(const helper_run_t&) = delete;
    QString result() const { return folder.filePath(QStringLiteral("import.dvx")); }
};

transfer_commands_c::transfer_commands_c(view_context_c& frame, calendar_document_c& document)
    : frame_(frame), document_(document)
{
    // What is read for a calendar that goes is not added to the next one.
    connect(&document_, &calendar_document_c::calendar_closing, this, [this] {
        helper_.cancel();
        helper_run_.reset();
    });
}

transfer_commands_c::~transfer_commands_c() = default;

void transfer_commands_c::warn(const QString& text)
{
    message_box(frame_.frame_window(), text, mb_icon::warning, mb_buttons::ok);
}

void transfer_commands_c::dialog_error(int code)
{
    message_box(frame_.frame_window(), QStringLiteral("Internal Error:\nCannot display dialog box: %1").arg(code),
                mb_icon::stop, mb_buttons::ok);
}

// "Work.DVX" has the ending ".dvx" once lowered, is cut to "Work" and gives "Work.txt"; "plan.old"
// keeps its ending and gives "plan.old.txt". A name shorter than four characters has no ending to
// compare and just gets ".txt".
std::string transfer_commands_c::proposed_export_name(const std::string& calendar)
{
    std::string name = calendar;
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // of a non-ASCII name can be as plain char.
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    std::transform(ending.begin(), ending.end(), ending.begin(), lower);
    if (ending == ".dvx")
        name.resize(name.size() - 4);
    return name + ".txt";
}

// ---------------------------------------------------------------------------
// Import

void transfer_commands_c::cm_import()
{
    if (!document_.book())
        return;
    file_dialog_data_t& data = document_.text_dialog_data();
    const std::string kept = data.file_name;
    calendar_document_c::prepare_initial_dir(data);

    QFileDialog dialog(frame_.frame_window(), frame_.program_name() + QStringLiteral(": Import"));
    dialog.setObjectName(QStringLiteral("import_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    // iCalendar files import too; Export keeps to the text files' filter.
    dialog.setNameFilter(QStringLiteral("ASCII Text Files (*.txt);;iCalendar Files (*.ics);;All Files (*)"));
    dialog.setDirectory(dialog_start_folder(data.initial_dir));

    const int result = run_dialog(&dialog);
    QString chosen;
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().front();
    if (chosen.isEmpty()) {
        data.file_name = kept;
        if (result < 0)
            dialog_error(result);
        return;
    }
    data.file_name = to_path(chosen);
    import_file(data.file_name);
}

void transfer_commands_c::import_file(const std::string& path)
{
    calendar_c* book = document_.book();
    if (!book)
        return;
    if (helper_run_) {
        warn(QStringLiteral("%1 is still being imported.\nImport %2 once it has been added.")
                 .arg(from_path(helper_run_->path), from_path(path)));
        return;
    }
    if (is_icalendar_file(path)) {
        import_with_helper(path);
        return;
    }
    book_checkpoint_c before(*book);
    // Appointments that are due already when they arrive raise no notices.
    book->set_last_notified(now());
    // No include of the input may lead back to the calendar's own file.
    calendar_file_id_t id;
    const std::string& file = document_.calendar_dialog_data().file_name;
    const bool known = !file.empty() && calendar_file_id(file, id);

    import_state_t state;
    if (read_ascii_file(path, *book, state, known ? &id : nullptr) != 0) {
        before.restore();
        const std::string& failed = state.failed_file.empty() ? path : state.failed_file;
        const QString reason = state.failed_reason.empty() ? QStringLiteral("cannot be read")
                                                           : QString::fromStdString(state.failed_reason);
        warn(named_failure(from_path(failed), reason, from_model_text(state.ascii_error)));
        return;
    }
    frame_.repaint_view();
    // The same text as the command line's, with what an iCalendar file adds.
    message_box(frame_.frame_window(), from_model_text(import_message(state)), mb_icon::none, mb_buttons::ok);
}

void transfer_commands_c::import_with_helper(const std::string& path)
{
    auto run = std::make_unique<helper_run_t>();
    run->path = path;
    run->book = document_.book();
    if (!run->folder.isValid()) {
        warn(named_failure(from_path(path),
                           QStringLiteral("cannot make a temporary folder: %1").arg(run->folder.errorString()),
                           QStringLiteral("Nothing was imported.")));
        return;
    }
    std::string request;
    // Where the expansion of recurring events begins.
    helper_process_c::add(request, "now", std::to_string(now()));
    request += "end\n";
    const QStringList args{QStringLiteral("import"), from_path(path), run->result()};
    helper_run_ = std::move(run);
    helper_.start(args, request, import_bound_ms,
                  [this](const helper_answer_t& answer) { helper_import_ended(answer); });
}

void transfer_commands_c::helper_import_ended(const helper_answer_t& answer)
{
    const std::unique_ptr<helper_run_t> run = std::move(helper_run_);
    calendar_c* book = document_.book();
    if (!run || !book || book != run->book)
        return;
    const QString file = from_path(run->path);
    const QString nothing = QStringLiteral("Nothing was imported.");
    if (!answer.answered) {
        warn(named_failure(file, answer.failure, nothing));
        return;
    }
    if (answer.exit_code != 0) {
        const std::string failed = answer.value("failed-file");
        const std::string reason = answer.value("failed-reason");
        warn(named_failure(failed.empty() ? file : from_path(failed),
                           reason.empty() ? QStringLiteral("cannot be read") : QString::fromStdString(reason),
                           from_model_text(answer.value("error"))));
        return;
    }
    calendar_c read(false);
    if (read_book_file(to_path(run->result()), read) != 0) {
        warn(named_failure(file, QStringLiteral("the helper program gave a calendar that cannot be read"), nothing));
        return;
    }
    // Appointments that are due already when they arrive raise no notices.
    book->set_last_notified(now());
    auto onetime = take_all<one_time_appointment_c>(read.onetime);
    auto repeating = take_all<recurring_appointment_c>(read.repeating);
    const std::size_t made = onetime.size() + repeating.size();
    const std::size_t added = book->onetime.add_new(onetime) + book->repeating.add_new(repeating);
    const auto count32 = [](long long n) { return static_cast<std::int32_t>(std::clamp<long long>(n, 0, INT32_MAX)); };

    import_state_t state;
    state.from_ical = true;
    state.added_count = count32(static_cast<long long>(added));
    // Those the helper left out (equal ones in the file, cancelled events),
    // and those this calendar holds already.
    // The helper's count is bounded first: the sum must not overflow.
    state.ignored_count = count32(count32(answer.number("ignored")) + static_cast<long long>(made - added));
    state.expanded_count = count32(answer.number("expanded"));
    for (const auto& [key, value] : answer.lines)
        if (key == "note" && state.not_imported.size() < import_notes_kept)
            state.not_imported.push_back(value);
    state.not_imported_count = count32(answer.number("not-imported-count"));
    frame_.repaint_view();
    message_box(frame_.frame_window(), from_model_text(import_message(state)), mb_icon::none, mb_buttons::ok);
}

// ---------------------------------------------------------------------------
// Export

void transfer_commands_c::cm_export()
{
    const calendar_c* book = document_.book();
    if (!book || !book->exportable)
        return;
    file_dialog_data_t& data = document_.text_dialog_data();
    const std::string kept_name = data.file_name;
    const std::string kept_dir = data.initial_dir;
    // The calendar's own name with ".txt", in its folder; an untitled
    // calendar proposes no name.
    data.file_name.clear();
    if (!document_.untitled()) {
        const std::string proposed = proposed_export_name(document_.calendar_dialog_data().file_name);
        const auto slash = proposed.rfind('/');
        if (slash == std::string::npos) {
            data.initial_dir.clear();
            data.file_name = proposed;
        } else {
            data.initial_dir = slash == 0 ? std::string("/") : proposed.substr(0, slash);
            data.file_name = proposed.substr(slash + 1);
        }
    }

    const save_choice_t choice = choose_save_file(frame_.frame_window(),
                                                  frame_.program_name() + QStringLiteral(": Export"),
                                                  QStringLiteral("export_dialog"), data);
    const QString& chosen = choice.file;
    const int result = choice.result;
    if (chosen.isEmpty()) {
        data.file_name = kept_name;
        data.initial_dir = kept_dir;
        if (result < 0)
            dialog_error(result);
        return;
    }
    data.file_name = to_path(chosen);
    export_file(data.file_name);
}

void transfer_commands_c::export_file(const std::string& path)
{
    const calendar_c* book = document_.book();
    if (!book)
        return;
    // A name ending in .ics asks for an iCalendar file, for other programs.
    if (QFileInfo(from_path(path)).suffix().compare(QLatin1String("ics"), Qt::CaseInsensitive) == 0) {
        std::string error;
        replace_failure_t failure;
        if (write_ical_file(path, *book, true, error, &failure) != 0)
            warn(named_failure(from_path(path),
                               QString::fromStdString(failure.system_text.empty() ? "cannot be written"
                                                                                  : failure.system_text),
                               QStringLiteral("Cannot export calendar")));
        return;
    }
    export_failure_t failure;
    if (export_text_file(path, *book, failure) != 0)
        warn(from_path(failure.message));
}
