#include "app/framewin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <new>

#include "app/about_dialog.h"
#include "app/dialog_runner.h"
#include "app/myapp.h"
#include "dialogs/notice.h"
#include "datetime/check.h"
#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "platform/help_window.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "views/view_common.h"
#include "views/viewwin.h"

namespace {

// How often the tool bar's states are brought up to date while idle.
constexpr int idle_update_ms = 250;
constexpr int gadget_point_size = 10;
// Small enough that every button fits the first window of 600 pixels.
constexpr int tool_button_picture = 20;

// The settings hold 16-bit numbers while Qt works with int. Clamping keeps an outsize value at the
// nearest limit: 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t to_short(int v)
{
    return static_cast<std::int16_t>(std::clamp(v, int{SHRT_MIN}, int{SHRT_MAX}));
}

// The item text without its mnemonic marks and its key text.
QString plain_text(const char* text)
{
    QString s = QString::fromLatin1(text);
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QLatin1String("...")))
        s.chop(3);
    return s;
}

}  // namespace

framewin_c::framewin_c(myapp_c& app, const QString& title, viewwin_c* client)
    : app_(app),
      view_host_(client),
      document_(std::make_unique<calendar_document_c>(this, app.config, app.name())),
      clock_(std::make_unique<clock_service_c>(this, *document_, app.config, app.name())),
      status_(std::make_unique<status_bar_c>(*this))
{
    setObjectName(QStringLiteral("framewin"));
    setWindowTitle(title);
    setCentralWidget(view_host_);
    set_current_date(now());

    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    icon_closed_ = status_bitmap(status_closed, dpr);
    icon_high_ = status_bitmap(status_high, dpr);
    icon_recurring_ = status_bitmap(status_recurring, dpr);

    connect(document_.get(), &calendar_document_c::book_windows_closing, this, &framewin_c::close_book_windows);
    connect(document_.get(), &calendar_document_c::view_changed, this, &framewin_c::repaint_view);
    connect_clock();

    view_font_ = make_view_font(config());

    build_menu();

    // The tool bar's buttons follow the command states while the program is idle.
    idle_timer_ = new QTimer(this);
    idle_timer_->setInterval(idle_update_ms);
    connect(idle_timer_, &QTimer::timeout, this, &framewin_c::update_command_states);
    idle_timer_->start();
}

framewin_c::~framewin_c()
{
    // The clock holds a reference to the document, so it goes first. Book windows are closed while
    // the document still exists. The document is reset in this body because, left to member
    // destruction, it would go after the pieces declared below it in the class.
    clock_.reset();
    close_book_windows();
    close_help();
    document_.reset();
}

config_t& framewin_c::config()
{
    return app_.config;
}

// ---------------------------------------------------------------------------
// Menu and command states

void framewin_c::build_menu()
{
    std::vector<QMenu*> open;  // the popups being filled, innermost last
    QMenuBar* bar = menuBar();
    for (const menu_item_t& item : menu_items()) {
        switch (item.kind) {
        case menu_item_t::popup_begin: {
            QMenu* menu = nullptr;
            const QString text = QString::fromLatin1(item.text);
            if (!open.empty()) {
                menu = open.back()->addMenu(text);
            } else if (item.right) {
                // The Help menu sits at the right end of the menu bar.
                auto* corner = new QMenuBar(bar);
                corner->setObjectName(QStringLiteral("right_menu_bar"));
                menu = corner->addMenu(text);
                bar->setCornerWidget(corner, Qt::TopRightCorner);
            } else {
                menu = bar->addMenu(text);
            }
            connect(menu, &QMenu::aboutToShow, this, &framewin_c::update_command_states);
            menus_.push_back(menu);
            open.push_back(menu);
            break;
        }
        case menu_item_t::popup_end:
            open.pop_back();
            break;
        case menu_item_t::separator:
            open.back()->addSeparator();
            break;
        case menu_item_t::item: {
            QString text = QString::fromLatin1(item.text);
            if (*item.key)
                text += QLatin1Char('\t') + QString::fromLatin1(item.key);
            auto* action = new QAction(text, this);
            action->setData(item.id);
            action->setToolTip(plain_text(item.text));
            if (const char* hint = command_hint(item.id))
                action->setStatusTip(QString::fromLatin1(hint));
            action->setIconVisibleInMenu(false);
            if (item.id == cm_day_selector)
                action->setCheckable(true);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { dispatch(id); });
            open.back()->addAction(action);
            addAction(action);  // keys work while the menu bar is hidden too
            actions_.push_back(action);
            break;
        }
        }
    }
    for (const accelerator_t& acc : accelerators())
        if (QAction* action = command_action(acc.id))
            action->setShortcut(QKeySequence(QString::fromLatin1(acc.keys)));
}

QAction* framewin_c::command_action(int id) const
{
    for (QAction* a : actions_)
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

void framewin_c::add_command_state(int id, bool enabled)
{
    command_table_.add(id, enabled);
    set_command_state(id, enabled);
}

void framewin_c::set_command_state(int id, bool enabled)
{
    menu_enabler_c* me = command_table_.find(id);
    DVX_ASSERT(me != NULL);
    me->enabled = enabled;
    if (QAction* action = command_action(id))
        action->setEnabled(enabled);
}

bool framewin_c::command_enabled(int id) const
{
    if (const menu_enabler_c* me = command_table_.find(id))
        return me->enabled != 0;
    return rule_enabled(id);
}

bool framewin_c::rule_enabled(int id) const
{
    switch (id) {
    case cm_close:
    case cm_save_as:
    case cm_include:
    case cm_import:
    case cm_preview:
    case cm_print:
    case cm_paste:
    case cm_clear_all:
    case cm_find:
    case cm_calendar_settings:
    case cm_editor:
        return book() != nullptr;
    case cm_save: return book() && !book()->readonly;
    case cm_export: return book() && book()->exportable;
    case cm_print_setup: return printer()->isValid();
    default: return true;
    }
}

void framewin_c::update_command_states()
{
    for (QAction* a : actions_) {
        const int id = a->data().toInt();
        a->setEnabled(command_enabled(id));
        if (id == cm_day_selector)
            a->setChecked(day_selector_ != nullptr);
    }
}

void framewin_c::dispatch(int id)
{
    // A key may come before the idle update has grayed its command.
    if (!command_enabled(id)) {
        update_command_states();
        return;
    }
    switch (id) {
    case cm_new: document_->cm_file_new(); break;
    case cm_open: document_->cm_file_open(); break;
    case cm_close: document_->cm_file_close(); break;
    case cm_save: document_->cm_file_save(); break;
    case cm_save_as: document_->cm_file_save_as(); break;
    case cm_include: document_->cm_file_include(); break;
    case cm_exclude: document_->cm_file_exclude(); break;
    case cm_exit: cm_exit_app(); return;
    case cm_fonts: cm_choose_font(); break;
    case cm_previous: cm_step(-1); break;
    case cm_next: cm_step(1); break;
    case cm_today:
        set_current_date(now());
        repaint_view();
        break;
    case cm_day:
    case cm_week:
    case cm_month: show_view_command(id); break;
    case cm_day_selector: toggle_day_selector(); break;
    case cm_editor: open_editor(current_date()); break;
    case cm_help_contents: show_help_contents(); break;
    case cm_help_using: show_help_on_help(); break;
    case cm_about: cm_show_about(); break;
    default:
        // Import, export, printing, the edit commands and the settings
        // dialogs are not built yet.
        break;
    }
    update_command_states();
}

void framewin_c::show_view_command(int id)
{
    // A command that stands for no view gives an empty result, and the view on show stays.
    if (const auto kind = view_of_command(id))
        view_host_->show_view(*kind);
    // The command of the chosen view is disabled and the other two enabled: after cm_week only
    // cm_week is off.
    set_command_state(cm_day, id != cm_day);
    set_command_state(cm_week, id != cm_week);
    set_command_state(cm_month, id != cm_month);
}

void framewin_c::cm_step(int direction)
{
    // Without a view there is no page length to step by, so the date stays.
    const auto view = view_host_->current_view();
    if (!view)
        return;
    set_current_date(step_page(view, current_date(), direction));
    repaint_view();
}

// ---------------------------------------------------------------------------
// Set-up, decorations, caption, placement

void framewin_c::setup()
{
    if (config().view >= 0 && config().view <= 2)
        view_host_->show_view(view_from_setting(config().view));

    add_command_state(cm_new, true);
    add_command_state(cm_open, true);
    add_command_state(cm_day, config().view != 0);
    add_command_state(cm_week, config().view != 1);
    add_command_state(cm_month, config().view != 2);
    add_command_state(cm_undo, false);
    add_command_state(cm_cut, false);
    add_command_state(cm_copy, false);
    add_command_state(cm_delete, false);
    add_command_state(cm_find_next, false);
    add_command_state(cm_replace, false);

    if (!config().appfile.empty()) {
        document_->calendar_dialog_data().file_name = config().appfile;
        document_->open_calendar_file();
    }

    config_t& c = config();
    if (c.winx == 0 && c.winy == 0 && c.winwidth == 0 && c.winheight == 0) {
        c.winwidth = 600;
        c.winheight = 400;
    }
    move(c.winx, c.winy);
    resize(c.winwidth, c.winheight);
    positions_tracked_ = true;
    clock_->start();

    update_command_states();
}

void framewin_c::update_decorations()
{
    const config_t& c = config();
    if (c.controlbar && !tool_bar_) {
        tool_bar_ = new QToolBar(QStringLiteral("Tools"), this);
        tool_bar_->setObjectName(QStringLiteral("tool_bar"));
        tool_bar_->setMovable(false);
        tool_bar_->setFloatable(false);
        tool_bar_->setIconSize(QSize(tool_button_picture, tool_button_picture));
        QFont font = tool_bar_->font();
        font.setPointSize(gadget_point_size);
        tool_bar_->setFont(font);
        for (int id : tool_bar_buttons()) {
            if (id == 0) {
                tool_bar_->addSeparator();
                continue;
            }
            QAction* action = command_action(id);
            // The Week picture is chosen once, when the bar is made.
            const int picture = id == cm_week && !c.week_3column ? int{week_2column_picture} : id;
            action->setIcon(tool_icon(picture));
            tool_bar_->addAction(action);
        }
        addToolBar(Qt::TopToolBarArea, tool_bar_);
    } else if (!c.controlbar && tool_bar_) {
        removeToolBar(tool_bar_);
        delete tool_bar_;
        tool_bar_ = nullptr;
    }

    status_->set_shown(c.statusbar != 0);
}

QString framewin_c::caption_text(const QString& name, std::time_t when, int view, bool minimized)
{
    QString view_text;
    if (!minimized) {
        switch (view) {
        case cm_day: view_text = QStringLiteral(":  Day View"); break;
        case cm_week: view_text = QStringLiteral(": Week View"); break;
        case cm_month: view_text = QStringLiteral(": Month View"); break;
        default: break;
        }
    }
    const std::tm t = local_fields(when);
    // Two digits of the year, also after 1999.
    return name + view_text +
           QStringLiteral(" %1/%2/%3").arg(t.tm_mon + 1).arg(t.tm_mday).arg(t.tm_year % 100);
}

void framewin_c::update_caption()
{
    // The date is today's, from now(), not the date the views are turned to.
    setWindowTitle(caption_text(app_.name(), now(), command_of_view(view_host_->current_view()), isMinimized()));
}

void framewin_c::set_status_text(const QString& text)
{
    status_->set_text(text);
}

bool framewin_c::hour_24() const
{
    return app_.config.hour_24 != 0;
}

bool framewin_c::monday_first() const
{
    return app_.config.monday_first != 0;
}

bool framewin_c::week_3column() const
{
    return app_.config.week_3column != 0;
}

const QPixmap* framewin_c::status_icon(int id) const
{
    // The pointers lead to members of the frame: callers must not delete them, and they are good
    // only while the frame lives. An unknown number gives null.
    switch (id) {
    case status_closed: return &icon_closed_;
    case status_high: return &icon_high_;
    case status_recurring: return &icon_recurring_;
    default: return nullptr;
    }
}

void framewin_c::view_shown(view_kind kind)
{
    // Remembered so that setup can show the same view at the next start.
    config().view = static_cast<std::int16_t>(view_setting(kind));
    update_caption();
}

QString framewin_c::program_name() const
{
    return app_.name();
}

void framewin_c::repaint_view()
{
    update();
    view_host_->repaint_view();
}

void framewin_c::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // While minimised the window has no position worth restoring, so the last normal one stays in
    // the settings.
    if (positions_tracked_ && !isMinimized()) {
        config().winx = to_short(pos().x());
        config().winy = to_short(pos().y());
    }
}

void framewin_c::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    update_caption();
    if (positions_tracked_ && !isMinimized()) {
        config().winwidth = to_short(width());
        config().winheight = to_short(height());
    }
}

void framewin_c::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The view's name is left out while minimised, so the caption is rebuilt on the way in and
    // out.
    if (event->type() == QEvent::WindowStateChange)
        update_caption();
}

void framewin_c::connect_clock()
{
    clock_service_c* c = clock_.get();
    // The status bar is the receiver here, so status_ must be created before this runs.
    connect(c, &clock_service_c::clock_text_changed, status_.get(), &status_bar_c::set_clock_text);
    connect(c, &clock_service_c::day_changed, this, &framewin_c::follow_day_change);
    connect(c, &clock_service_c::status_text_changed, this, &framewin_c::set_status_text);
    connect(c, &clock_service_c::settings_due, &app_, &myapp_c::save_settings);
    connect(c, &clock_service_c::notice_due, this, &framewin_c::show_notice);
    connect(c, &clock_service_c::notices_shown, this, &framewin_c::update_caption);
    // After a resume the views move to the given moment whatever day they showed, unlike
    // day_changed, which leaves a page on another day alone.
    connect(c, &clock_service_c::resumed, this, [this](std::time_t moment) {
        set_current_date(moment);
        repaint_view();
    });
}

// Runs when the clock reports a new day. The caption carries today's date and so changes in any
// case. When the 3rd ends, a frame showing the 3rd moves on to the 4th, while one turned to the
// 20th stays there.
void framewin_c::follow_day_change(std::time_t moment, const local_day_t& ended)
{
    update_caption();
    // The views follow only when they showed the day that has ended.
    if (local_day_t::of(current_date()) == ended) {
        set_current_date(moment);
        repaint_view();
    }
}

void framewin_c::show_notice(app_base_c* appointment, std::time_t notice_time)
{
    // The notice closes itself, and with the book (register_book_window).
    auto* notice = new notice_dialog_c(this, appointment, notice_time);
    notice->show();
}

// ---------------------------------------------------------------------------
// Exit, closing, fonts, about

void framewin_c::cm_exit_app()
{
    // A false answer means the user did not let the exit go on, so nothing is saved or closed.
    if (!document_->query_save())
        return;
    app_.save_settings();
    // Tells closeEvent, which close() calls directly, that the prompt and the save are done;
    // without it the user would be asked twice.
    exiting_ = true;
    close();
}

void framewin_c::closeEvent(QCloseEvent* event)
{
    // Exit asked already; any other way of closing asks here.
    if (!exiting_ && !document_->query_save()) {
        event->ignore();
        return;
    }
    exiting_ = false;
    event->accept();
    close_book_windows();
    close_help();
    // The run ends with the main window, whatever other windows are open.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

// There is no call to take a window off the list: the entry's QPointer turns null when the window
// is destroyed. An empty close function means that the window's own close() is used.
void framewin_c::register_book_window(QWidget* window, std::function<void()> close)
{
    book_windows_.push_back({window, std::move(close)});
}

void framewin_c::close_book_windows()
{
    std::vector<book_window_t> windows;
    // The list is emptied before anything is closed. A close function may register windows or come
    // back here, and it then works on the member list, not the one being walked.
    windows.swap(book_windows_);
    for (book_window_t& w : windows) {
        // Already destroyed, perhaps by the closing of an earlier entry; its close function is not
        // called either.
        if (!w.window)
            continue;
        if (w.close)
            w.close();
        else
            w.window->close();
    }
}

QFont framewin_c::make_view_font(const config_t& c)
{
    // The system's fixed font supplies whatever the settings leave open: family when the name is
    // empty, size when the height is 0, weight when it is 0 or less.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!c.fontname.empty())
        font.setFamily(QString::fromStdString(c.fontname));
    // The pitch and the style hint steer Qt to a similar typeface when the named family is not
    // installed.
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    // Heights as a font description gives them: negative is the character
    // height, positive the cell height; both taken as pixels here.
    if (c.fontheight != 0)
        font.setPixelSize(std::abs(int{c.fontheight}));
    // Qt accepts weights from 1 to 1000, so a larger setting is cut to 1000.
    if (c.fontweight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(int{c.fontweight}, 1, 1000)));
    font.setItalic(c.fontitalic != 0);
    return font;
}

void framewin_c::cm_choose_font()
{
    QFontDialog dialog(view_font_, this);
    dialog.setOption(QFontDialog::MonospacedFonts);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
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

void framewin_c::cm_show_about()
{
    dravixAboutDlg dialog(this);
    run_dialog(&dialog);
}

QPrinter* framewin_c::printer() const
{
    // printer_ is mutable so that this const method can fill it. Later calls return the same
    // object, which the frame owns, so choices made on it last as long as the frame.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    return printer_.get();
}
