#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QStringListModel>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/about_dialog.h"
#include "app/dialog_runner.h"
#include "app/application.h"
#include "app/print_commands.h"
#include "app/sharing_service.h"
#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "dialogs/notice.h"
#include "model/calendar.h"
#include "platform/gui_text.h"
#include "platform/help_window.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/secret_store.h"
#include "views/view_common.h"
#include "views/day_view.h"
#include "views/view_host.h"

namespace {

std::int16_t to_short(int v)
{
    return static_cast<std::int16_t>(std::clamp(v, int{SHRT_MIN}, int{SHRT_MAX}));
}

// The window's size at a first start.
constexpr QSize first_size(800, 600);

// Makes the row showing `text` current in one of the font dialog's lists,
// which the dialog follows as a click: true when there is one.
bool select_row(QListView* list, const QString& text)
{
    auto* model = qobject_cast<QStringListModel*>(list->model());
    const qsizetype row = model ? model->stringList().indexOf(text) : -1;
    if (row < 0)
        return false;
    list->setCurrentIndex(model->index(static_cast<int>(row)));
    return true;
}

// The dialog's monospaced filter still lets through families that are not
// fixed-pitch (symbol and mathematics fonts among them): its family list,
// the first of its three lists, keeps only the fixed-pitch ones. The family
// of `start` is listed whatever the filter says: the desktop may have
// chosen it as its monospaced font though a few wide glyphs make it not
// fixed-pitch, and without it the dialog would open on another family.
void keep_fixed_pitch_families(QFontDialog& dialog, const QFont& start)
{
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    auto* model = lists.size() < 2 ? nullptr : qobject_cast<QStringListModel*>(lists.front()->model());
    if (!model)
        return;
    const QString in_use = start.family();
    QStringList families = model->stringList();
    families.removeIf([&](const QString& family) { return family != in_use && !QFontDatabase::isFixedPitch(family); });
    if (!families.contains(in_use)) {
        const auto at = std::lower_bound(families.begin(), families.end(), in_use,
                                         [](const QString& a, const QString& b) {
                                             return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                                         });
        families.insert(at, in_use);
    }
    model->setStringList(families);
    // The new list has no current row; the family's styles then follow the
    // one made current, so its style is chosen again, by name.
    select_row(lists[0], in_use);
    select_row(lists[1], start.styleName());
}

// The font the dialog opens on: the family and style that `font` is drawn
// with, by name. Left to match a font of its own, the dialog takes the first
// style of the family that is not italic, which is Oblique beside Book, and
// OK then makes the view font slanted without the user changing anything.
QFont font_dialog_start(const QFont& font)
{
    const QFontInfo drawn(font);
    QFont start(drawn.family());
    start.setPointSizeF(drawn.pointSizeF());
    start.setStyleName(drawn.styleName());
    return start;
}

}  // namespace

main_window_c::main_window_c(application_c& app, const QString& title, view_host_c* client)
    : app_(app), view_host_(client)
{
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(title);
    setCentralWidget(view_host_);
    set_current_date(now());
    load_status_icons();
    view_font_ = make_view_font(config());

    document_ = std::make_unique<calendar_document_c>(this, config(), app_.name());
    document_->set_earliest_open_notice([this] { return earliest_open_notice(); });
    document_->set_typing_committer([this] {
        if (view_host_->day_view)
            view_host_->day_view->commit_rows();
    });
    connect_document();
    router_ = std::make_unique<command_router_c>(*this, command_facts());
    edit_ = std::make_unique<edit_commands_c>(*this, *router_, *view_host_);
    transfer_ = std::make_unique<transfer_commands_c>(*this, *document_);
    secrets_ = std::make_unique<secret_store_c>();
    sharing_ = std::make_unique<sharing_service_c>(this, *document_, *secrets_);
    settings_ = std::make_unique<settings_commands_c>(*this, config(), *document_, *secrets_);
    connect(settings_.get(), &settings_commands_c::decorations_changed, this, &main_window_c::update_decorations);
    add_command_handlers();
    print_ = std::make_unique<print_commands_c>(*this);
    print_->add_handlers(*router_);
    status_ = std::make_unique<status_bar_c>(*this);
    clock_ = std::make_unique<clock_service_c>(this, *document_, config(), app_.name());
    connect_clock();
    connect_sharing();
}

main_window_c::~main_window_c()
{
    // The worker is joined before anything it reports to goes.
    sharing_.reset();
    clock_.reset();
    close_book_windows();
    close_help();
    document_.reset();
}

config_t& main_window_c::config()
{
    return app_.config;
}

// ---------------------------------------------------------------------------
// The pieces and how they are joined

void main_window_c::load_status_icons()
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    icon_closed_ = status_bitmap(status_closed, dpr);
    icon_high_ = status_bitmap(status_high, dpr);
    icon_recurring_ = status_bitmap(status_recurring, dpr);
}

void main_window_c::connect_document()
{
    connect(document_.get(), &calendar_document_c::book_windows_closing, this, &main_window_c::close_book_windows);
    connect(document_.get(), &calendar_document_c::view_changed, this, &main_window_c::repaint_view);
}

command_facts_t main_window_c::command_facts() const
{
    return {
        [this] { return book(); },
        [this] { return printer()->isValid(); },
        [this] { return day_selector_ != nullptr; },
    };
}

void main_window_c::add_command_handlers()
{
    calendar_document_c* doc = document_.get();
    edit_commands_c* edit = edit_.get();
    transfer_commands_c* transfer = transfer_.get();
    settings_commands_c* settings = settings_.get();
    const std::pair<command_id, command_router_c::handler_t> handlers[] = {
        {command_id::file_new, [doc] { doc->cm_file_new(); }},
        {command_id::file_open, [doc] { doc->cm_file_open(); }},
        {command_id::file_close, [doc] { doc->cm_file_close(); }},
        {command_id::file_save, [doc] { doc->cm_file_save(); }},
        {command_id::file_save_as, [doc] { doc->cm_file_save_as(); }},
        {command_id::file_include, [doc] { doc->cm_file_include(); }},
        {command_id::file_exclude, [doc] { doc->cm_file_exclude(); }},
        {command_id::file_import, [transfer] { transfer->cm_import(); }},
        {command_id::file_export, [transfer] { transfer->cm_export(); }},
        {command_id::file_exit, [this] { cm_exit_app(); }},
        {command_id::edit_paste, [edit] { edit->paste_appointment(); }},
        {command_id::edit_clear_all, [edit] { edit->clear_view(); }},
        {command_id::edit_find, [edit] { edit->open_find(); }},
        {command_id::edit_find_next, [edit] { edit->find_next(); }},
        {command_id::settings_program, [settings] { settings->cm_program_settings(); }},
        {command_id::settings_calendar, [settings] { settings->cm_calendar_settings(); }},
        {command_id::settings_fonts, [this] { cm_choose_font(); }},
        {command_id::view_previous, [this] { cm_step(-1); }},
        {command_id::view_next, [this] { cm_step(1); }},
        {command_id::view_today, [this] { show_today(); }},
        {command_id::view_day, [this] { show_view_command(command_id::view_day); }},
        {command_id::view_week, [this] { show_view_command(command_id::view_week); }},
        {command_id::view_month, [this] { show_view_command(command_id::view_month); }},
        {command_id::view_day_selector, [this] { toggle_day_selector(); }},
        {command_id::view_editor, [this] { open_editor(current_date()); }},
        {command_id::help_contents, [] { show_help_contents(); }},
        {command_id::help_using, [] { show_help_on_help(); }},
        {command_id::help_about, [this] { cm_show_about(); }},
    };
    for (const auto& [id, handler] : handlers)
        router_->set_handler(id, handler);
}

void main_window_c::connect_clock()
{
    clock_service_c* c = clock_.get();
    connect(c, &clock_service_c::clock_text_changed, status_.get(), &status_bar_c::set_clock_text);
    connect(c, &clock_service_c::day_changed, this, &main_window_c::follow_day_change);
    connect(c, &clock_service_c::status_text_changed, this, &main_window_c::set_status_text);
    connect(c, &clock_service_c::settings_due, &app_, &application_c::save_settings);
    connect(c, &clock_service_c::notice_due, this, &main_window_c::show_notice);
    connect(c, &clock_service_c::notices_shown, this, &main_window_c::update_caption);
    connect(c, &clock_service_c::resumed, this, [this](std::time_t moment) {
        set_current_date(moment);
        repaint_view();
    });
}

void main_window_c::connect_sharing()
{
    sharing_service_c* s = sharing_.get();
    calendar_document_c* doc = document_.get();
    connect(doc, &calendar_document_c::calendar_opened, s, &sharing_service_c::calendar_opened);
    connect(doc, &calendar_document_c::calendar_saved, s, &sharing_service_c::calendar_saved);
    connect(doc, &calendar_document_c::calendar_closing, s, &sharing_service_c::calendar_closing);
    connect(clock_.get(), &clock_service_c::ticked, s, &sharing_service_c::tick);
    connect(settings_.get(), &settings_commands_c::sharing_changed, s, &sharing_service_c::settings_changed);
    connect(s, &sharing_service_c::status_changed, status_.get(), &status_bar_c::set_sharing_text);
    connect(s, &sharing_service_c::status_message, this, &main_window_c::set_status_text);
    connect(s, &sharing_service_c::book_windows_closing, this, &main_window_c::close_book_windows);
    connect(s, &sharing_service_c::view_changed, this, &main_window_c::repaint_view);
}

void main_window_c::follow_day_change(std::time_t moment, const local_day_t& ended)
{
    update_caption();
    // The views follow only when they showed the day that has ended.
    if (local_day_t::of(current_date()) == ended) {
        set_current_date(moment);
        repaint_view();
    }
}

bool main_window_c::is_import_file(const std::string& path)
{
    const QString suffix = QFileInfo(from_path(path)).suffix().toLower();
    return suffix == QLatin1String("txt") || suffix == QLatin1String("ics");
}

void main_window_c::open_named_file(const std::string& path)
{
    if (!is_import_file(path)) {
        document_->open_file(path);
        return;
    }
    const QString name = from_path(path);
    if (!book()) {
        message_box(this,
                    QStringLiteral("No calendar is open to import %1 into.\nOpen or create a calendar, then use "
                                   "Transfer > Import.")
                        .arg(name),
                    mb_icon::information, mb_buttons::ok);
        return;
    }
    if (message_box(this, QStringLiteral("Import %1 into calendar %2?").arg(name, from_model_text(book()->title)),
                    mb_icon::question, mb_buttons::yes_no) == mb_answer::yes)
        transfer_->import_file(path);
}

std::time_t main_window_c::earliest_open_notice() const
{
    std::time_t earliest = 0;
    for (const notice_dialog_c* n : notice_dialog_c::live())
        if (n->unanswered() && n->appointment() && (earliest == 0 || n->notice_time() < earliest))
            earliest = n->notice_time();
    return earliest;
}

void main_window_c::show_notice(appointment_c* appointment, std::time_t notice_time)
{
    // The notice closes itself, and with the book (register_book_window).
    auto* notice = new notice_dialog_c(this, appointment, notice_time);
    notice->show();
}

// ---------------------------------------------------------------------------
// Views and navigation

void main_window_c::show_view_command(command_id id)
{
    if (const auto kind = view_of_command(id))
        view_host_->show_view(*kind);
    set_command_state(command_id::view_day, id != command_id::view_day);
    set_command_state(command_id::view_week, id != command_id::view_week);
    set_command_state(command_id::view_month, id != command_id::view_month);
}

void main_window_c::cm_step(int direction)
{
    const auto view = view_host_->current_view();
    if (!view)
        return;
    set_current_date(step_page(view, current_date(), direction));
    repaint_view();
}

void main_window_c::show_today()
{
    set_current_date(now());
    repaint_view();
}

// ---------------------------------------------------------------------------
// Set-up, decorations, caption, placement

void main_window_c::setup()
{
    if (config().view >= 0 && config().view <= 2)
        view_host_->show_view(view_from_setting(config().view));

    router_->add_command_records(config().view);

    // Placed before anything can ask a question: a message box makes the
    // window's native window, and a move after that would place the client
    // area, not the frame, at the saved position.
    place_from_settings();

    if (!config().appfile.empty()) {
        document_->calendar_dialog_data().file_name = config().appfile;
        document_->open_calendar_file();
    }
    positions_tracked_ = true;
    clock_->start();

    update_command_states();
}

void main_window_c::place_from_settings()
{
    config_t& c = config();
    if (c.winx == 0 && c.winy == 0 && c.winwidth == 0 && c.winheight == 0) {
        // At 600 x 420 the month view's name of the month touches the
        // weekday names; a small screen gets what it has.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->availableGeometry().size() : first_size;
        c.winwidth = to_short(std::min(first_size.width(), room.width()));
        c.winheight = to_short(std::min(first_size.height(), room.height()));
    }
    move(reachable_position(QPoint(c.winx, c.winy)));
    resize(c.winwidth, c.winheight);
}

QPoint main_window_c::reachable_position(QPoint at)
{
    // The caption must be in reach: a point a little inside its left end
    // on some screen, else the top left of the primary screen.
    const QPoint grip = at + QPoint(caption_grip, caption_grip);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(grip))
            return at;
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry().topLeft() : at;
}

void main_window_c::update_decorations()
{
    const config_t& c = config();
    router_->set_tool_bar_shown(c.controlbar != 0, c.week_3column != 0);
    status_->set_shown(c.statusbar != 0);
}

QString main_window_c::caption_text(const QString& name, std::time_t when, command_id view, bool minimized)
{
    QString view_text;
    if (!minimized) {
        switch (view) {
        case command_id::view_day: view_text = QStringLiteral(": Day View"); break;
        case command_id::view_week: view_text = QStringLiteral(": Week View"); break;
        case command_id::view_month: view_text = QStringLiteral(": Month View"); break;
        default: break;
        }
    }
    const std::tm t = local_fields(when);
    // Two digits of the year, also after 1999.
    return name + view_text + QStringLiteral(" %1/%2/%3").arg(t.tm_mon + 1).arg(t.tm_mday).arg(t.tm_year % 100);
}

void main_window_c::update_caption()
{
    setWindowTitle(caption_text(app_.name(), now(), command_of_view(view_host_->current_view()), isMinimized()));
}

void main_window_c::set_status_text(const QString& text)
{
    status_->set_text(text);
}

bool main_window_c::hour_24() const
{
    return app_.config.hour_24 != 0;
}

bool main_window_c::monday_first() const
{
    return app_.config.monday_first != 0;
}

bool main_window_c::week_3column() const
{
    return app_.config.week_3column != 0;
}

const QPixmap* main_window_c::status_icon(int id) const
{
    switch (id) {
    case status_closed: return &icon_closed_;
    case status_high: return &icon_high_;
    case status_recurring: return &icon_recurring_;
    default: return nullptr;
    }
}

void main_window_c::view_shown(view_kind kind)
{
    config().view = static_cast<std::int16_t>(view_setting(kind));
    update_caption();
}

QString main_window_c::program_name() const
{
    return app_.name();
}

void main_window_c::repaint_view()
{
    update();
    view_host_->repaint_view();
}

void main_window_c::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (positions_tracked_ && !isMinimized()) {
        config().winx = to_short(pos().x());
        config().winy = to_short(pos().y());
    }
}

void main_window_c::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    update_caption();
    if (positions_tracked_ && !isMinimized()) {
        config().winwidth = to_short(width());
        config().winheight = to_short(height());
    }
}

void main_window_c::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        update_caption();
}

// ---------------------------------------------------------------------------
// Exit, closing, fonts, about

void main_window_c::cm_exit_app()
{
    if (!document_->query_save())
        return;
    app_.save_settings();
    exiting_ = true;
    close();
}

void main_window_c::closeEvent(QCloseEvent* event)
{
    // Exit asked already; any other way of closing (the window manager's
    // close button or key) takes Exit's path here: the save prompt, then the
    // settings.
    if (!exiting_) {
        if (!document_->query_save()) {
            event->ignore();
            return;
        }
        app_.save_settings();
    }
    exiting_ = false;
    event->accept();
    // Gone from the screen before anything is waited for: a sharing request
    // under way sees its cancel only within a second or so.
    hide();
    close_book_windows();
    close_help();
    sharing_->calendar_closing();
    // The run ends with the main window, whatever other windows are open.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void main_window_c::register_book_window(QWidget* window, std::function<void()> close)
{
    book_windows_.push_back({window, std::move(close)});
}

void main_window_c::close_book_windows()
{
    std::vector<book_window_t> windows;
    windows.swap(book_windows_);
    for (book_window_t& w : windows) {
        if (!w.window)
            continue;
        if (w.close)
            w.close();
        else
            w.window->close();
    }
}

QFont main_window_c::make_view_font(const config_t& c)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!c.fontname.empty())
        font.setFamily(QString::fromStdString(c.fontname));
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    // Heights as a font description gives them: negative is the character
    // height, positive the cell height; both taken as pixels here.
    if (c.fontheight != 0)
        font.setPixelSize(std::abs(int{c.fontheight}));
    if (c.fontweight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(int{c.fontweight}, 1, 1000)));
    font.setItalic(c.fontitalic != 0);
    return font;
}

void main_window_c::cm_choose_font()
{
    QFontDialog dialog(this);
    dialog.setOption(QFontDialog::MonospacedFonts);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    const QFont start = font_dialog_start(view_font_);
    dialog.setCurrentFont(start);
    keep_fixed_pitch_families(dialog, start);
    dialog.setWindowTitle(app_.name() + QStringLiteral(": Fonts"));
    if (run_dialog(&dialog) == QDialog::Accepted) {
        QFont chosen = dialog.currentFont();
        // Sizes from 6 to 24 points.
        qreal points = chosen.pointSizeF();
        if (points > 0)
            chosen.setPointSizeF(std::clamp(points, 6.0, 24.0));
        else
            points = 0;
        int pixels = chosen.pixelSize();
        if (pixels <= 0) {
            const qreal dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
            pixels = qRound(chosen.pointSizeF() * dpi / 72.0);
        }
        config_t& c = config();
        c.fontname = chosen.family().toStdString();
        if (c.fontname.size() > fontname_max)
            c.fontname.resize(fontname_max);
        c.fontheight = to_short(-pixels);
        c.fontweight = to_short(chosen.weight());
        c.fontitalic = chosen.italic() ? 1 : 0;
        view_font_ = make_view_font(c);
    }
    update();
    view_host_->update();
}

void main_window_c::cm_show_about()
{
    about_dialog_c dialog(this);
    run_dialog(&dialog);
}

QPrinter* main_window_c::printer() const
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    return printer_.get();
}
