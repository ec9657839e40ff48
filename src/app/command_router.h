// The commands of the main window: the menu bar and the keys built from the
// table of commands.h, the tool bar, the state of every command (the fixed
// records of `command_state_table_t` first, then the rules), and the dispatch of a
// command id to the handler the frame gave for it.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <unordered_map>
#include <vector>

#include "app/commands.h"

class QAction;
class QMainWindow;
class QToolBar;
class calendar_c;

// What the rules ask of the rest of the program, each time they decide.
struct command_facts_t {
    std::function<const calendar_c*()> book;  // the open calendar, or none
    std::function<bool()> printer_usable;     // the printer reports no error in its settings
    std::function<bool()> day_selector_open;  // the Day Selector's item is checked
};

class command_router_c : public QObject {
    Q_OBJECT
public:
    // Builds the menu bar of `window` and adds every action to the window,
    // so the keys work while the menu bar is hidden too. The states follow
    // before a menu opens, and on a short timer for the tool bar.
    command_router_c(QMainWindow& window, command_facts_t facts);
    ~command_router_c() override;

    // The action of a command id, or nullptr.
    QAction* command_action(int id) const;

    // Adds the records of the commands whose state is fixed here rather
    // than by a rule; `view` is the setting of the view shown (0 day,
    // 1 week, 2 month), whose command is disabled.
    void add_command_records(int view);
    // Sets the state of a command that has a record; a command without one
    // is a programming error.
    void set_command_state(int id, bool enabled);
    // The state of a command: its record, or else the rules.
    bool command_enabled(int id) const;
    // Brings every action's enabled and checked state up to date.
    void update_command_states();

    using handler_t = std::function<void()>;
    void set_handler(int id, handler_t handler);
    bool has_handler(int id) const;
    // Runs the handler of an enabled command, then updates the states. A
    // disabled command only updates them: a key may come before the timer
    // has grayed its command.
    void dispatch(int id);

    // Makes the tool bar and docks it at the top of the window, or removes
    // it. The Week button's picture follows `week_3column` as the bar is
    // made.
    void set_tool_bar_shown(bool shown, bool week_3column);
    QToolBar* tool_bar() const { return tool_bar_; }

private:
    void build_menu();
    void add_command_state(int id, bool enabled);
    bool rule_enabled(int id) const;

    QMainWindow& window_;
    command_facts_t facts_;
    command_state_table_t command_table_;
    std::vector<QAction*> actions_;  // owned by the window
    std::unordered_map<int, handler_t> handlers_;
    QToolBar* tool_bar_ = nullptr;  // owned by the window
    QTimer idle_timer_;
};
