/*
 * Turns the table of menu items into one action per command and shares that action between the
 * menus, the keys and the tool bar. A click or key press fires the action, which passes its id to
 * the dispatch: the state is worked out afresh, the handler runs if there is one, and all actions
 * are then brought up to date. A state comes from the map of fixed values if the command is in it,
 * and otherwise from rules on the open calendar and the printer. The menus must be built before
 * the tool bar, which takes its buttons from the same actions.
 */
#include "app/command_router.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "datetime/check.h"
#include "model/calendar.h"
#include "platform/resources.h"

namespace {

// How often the tool bar's states are brought up to date while idle.
constexpr int idle_update_ms = 250;
constexpr int gadget_point_size = 10;
// Small enough that every button fits the first window of 600 pixels.
constexpr int tool_button_picture = 20;

// The item text without its mnemonic marks and its key text.
QString plain_text(const char* text)
{
    QString s = QString::fromLatin1(text);
    // "Pre&view..." becomes "Preview": the marks go wherever they stand, the dots only at the end.
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QLatin1String("...")))
        s.chop(3);
    return s;
}

}  // namespace

command_router_c::command_router_c(QMainWindow& window, command_facts_t facts)
    : window_(window), facts_(std::move(facts))
{
    // None of the three facts is asked for during construction. They are needed from the first
    // menu, dispatch or timer tick on, and an empty std::function would throw there.
    build_menu();
    idle_timer_.setInterval(idle_update_ms);
    connect(&idle_timer_, &QTimer::timeout, this, &command_router_c::update_command_states);
    idle_timer_.start();
}

command_router_c::~command_router_c() = default;

void command_router_c::build_menu()
{
    // After File and Transfer have begun, this holds both; Transfer's popup_end drops the inner
    // one, so the next separator lands in File again. The table must keep items, separators and
    // popup_end rows inside a popup, since back() and pop_back() need a non-empty vector.
    std::vector<QMenu*> open;  // the popups being filled, innermost last
    QMenuBar* bar = window_.menuBar();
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
                // A corner holds one widget, so only one top-level popup of the table can be
                // marked as right.
                bar->setCornerWidget(corner, Qt::TopRightCorner);
            } else {
                menu = bar->addMenu(text);
            }
            connect(menu, &QMenu::aboutToShow, this, &command_router_c::update_command_states);
            open.push_back(menu);
            break;
        }
        case menu_item_t::popup_end: open.pop_back(); break;
        case menu_item_t::separator: open.back()->addSeparator(); break;
        case menu_item_t::item: {
            QString text = QString::fromLatin1(item.text);
            // The key text must be an empty string, not null, when there is none. The tab makes
            // the menu show it in the key column; it binds no key.
            if (*item.key)
                text += QLatin1Char('\t') + QString::fromLatin1(item.key);
            auto* action = new QAction(text, &window_);
            action->setData(static_cast<int>(item.id));
            action->setToolTip(plain_text(item.text));
            if (const char* hint = command_hint(item.id))
                action->setStatusTip(QString::fromLatin1(hint));
            // The tool bar later sets icons on these same actions, and they would otherwise appear
            // in the menus too.
            action->setIconVisibleInMenu(false);
            if (item.id == command_id::view_day_selector)
                action->setCheckable(true);
            const command_id id = item.id;
            // The handler is looked up when the command fires, so handlers may be set or replaced
            // after the menus are built.
            connect(action, &QAction::triggered, this, [this, id] { dispatch(id); });
            open.back()->addAction(action);
            window_.addAction(action);  // keys work while the menu bar is hidden too
            actions_.push_back(action);
            break;
        }
        }
    }
    // Runs after the loop because it needs the finished actions; a key whose command has no menu
    // item is skipped.
    for (const accelerator_t& acc : accelerators())
        if (QAction* action = command_action(acc.id))
            action->setShortcut(QKeySequence(QString::fromLatin1(acc.keys)));
}

QAction* command_router_c::command_action(command_id id) const
{
    for (QAction* a : actions_)
        if (a->data().toInt() == static_cast<int>(id))
            return a;
    return nullptr;
}

// With view 1, Week is disabled and Day and Month are enabled. A repeated call starts over: Undo,
// Cut and the others below go back to disabled, whatever set_command_state had made of them.
void command_router_c::add_command_records(int view)
{
    add_command_state(command_id::file_new, true);
    add_command_state(command_id::file_open, true);
    add_command_state(command_id::view_day, view != 0);
    add_command_state(command_id::view_week, view != 1);
    add_command_state(command_id::view_month, view != 2);
    add_command_state(command_id::edit_undo, false);
    add_command_state(command_id::edit_cut, false);
    add_command_state(command_id::edit_copy, false);
    add_command_state(command_id::edit_delete, false);
    add_command_state(command_id::edit_find_next, false);
    add_command_state(command_id::edit_replace, false);
}

void command_router_c::add_command_state(command_id id, bool enabled)
{
    // The entry has to exist before the next call, which asserts that it does.
    fixed_states_[id] = enabled;
    set_command_state(id, enabled);
}

void command_router_c::set_command_state(command_id id, bool enabled)
{
    const auto fixed = fixed_states_.find(id);
    DVX_ASSERT(fixed != fixed_states_.end());
    fixed->second = enabled;
    if (QAction* action = command_action(id))
        action->setEnabled(enabled);
}

// A fixed state hides the rule: edit_find_next is recorded as disabled, although the rules alone
// would enable it by default.
bool command_router_c::command_enabled(command_id id) const
{
    if (const auto fixed = fixed_states_.find(id); fixed != fixed_states_.end())
        return fixed->second;
    return rule_enabled(id);
}

bool command_router_c::rule_enabled(command_id id) const
{
    const calendar_c* book = facts_.book();
    switch (id) {
    case command_id::file_close:
    case command_id::file_save_as:
    case command_id::file_include:
    case command_id::file_import:
    case command_id::file_preview:
    case command_id::file_print:
    case command_id::edit_paste:
    case command_id::edit_clear_all:
    case command_id::edit_find:
    case command_id::settings_calendar:
    case command_id::view_editor: return book != nullptr;
    case command_id::file_save: return book && !book->readonly;
    case command_id::file_export: return book && book->exportable;
    case command_id::file_print_setup: return facts_.printer_usable();
    // Commands with neither a fixed state nor a case above, such as file_exit, are enabled at all
    // times.
    default: return true;
    }
}

void command_router_c::update_command_states()
{
    for (QAction* a : actions_) {
        const auto id = static_cast<command_id>(a->data().toInt());
        a->setEnabled(command_enabled(id));
        // Qt flips a checkable action itself when it is chosen; this sets the mark back to what
        // the Day Selector really shows. setChecked does not emit triggered, so no dispatch
        // follows.
        if (id == command_id::view_day_selector)
            a->setChecked(facts_.day_selector_open());
    }
}

void command_router_c::set_handler(command_id id, handler_t handler)
{
    handlers_[id] = std::move(handler);
}

bool command_router_c::has_handler(command_id id) const
{
    return handlers_.count(id) != 0;
}

void command_router_c::dispatch(command_id id)
{
    if (!command_enabled(id)) {
        update_command_states();
        return;
    }
    // An enabled command without a handler does nothing here. The router must outlive the
    // handler's call, because the states are updated after it.
    if (const auto h = handlers_.find(id); h != handlers_.end())
        h->second();
    update_command_states();
}

// Asking for the state the bar already has changes nothing, so a new `week_3column` takes effect
// only once the bar has been removed and made again.
void command_router_c::set_tool_bar_shown(bool shown, bool week_3column)
{
    if (shown && !tool_bar_) {
        tool_bar_ = new QToolBar(QStringLiteral("Tools"), &window_);
        tool_bar_->setObjectName(QStringLiteral("tool_bar"));
        tool_bar_->setMovable(false);
        tool_bar_->setFloatable(false);
        tool_bar_->setIconSize(QSize(tool_button_picture, tool_button_picture));
        QFont font = tool_bar_->font();
        font.setPointSize(gadget_point_size);
        tool_bar_->setFont(font);
        for (command_id id : tool_bar_buttons()) {
            if (id == command_id::none) {
                tool_bar_->addSeparator();
                continue;
            }
            // Used without a null test: every button's id needs an item in the menu table.
            QAction* action = command_action(id);
            // The Week picture is chosen once, when the bar is made.
            const int picture = id == command_id::view_week && !week_3column ? week_2column_picture
                                                                             : static_cast<int>(id);
            action->setIcon(tool_icon(picture));
            tool_bar_->addAction(action);
        }
        window_.addToolBar(Qt::TopToolBarArea, tool_bar_);
    } else if (!shown && tool_bar_) {
        // removeToolBar only takes the bar out of the layout and hides it, so it is deleted as
        // well. The actions belong to the window and live on in the menus; the null pointer lets
        // the next call make a new bar.
        window_.removeToolBar(tool_bar_);
        delete tool_bar_;
        tool_bar_ = nullptr;
    }
}
