// The commands of the main window: the menu bar and the keys built from the
// table of commands.h, the tool bar, the state of every command (the states
// fixed by the window first, then the rules), and the dispatch of a command
// id to the handler the window gave for it.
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
    QAction* command_action(command_id id) const;

    // Fixes the state of the commands that follow no rule; `view` is the
    // setting of the view shown (0 day, 1 week, 2 month), whose command is
    // disabled.
    void add_command_records(int view);
    // Sets the state of a command fixed by add_command_records; any other
    // command is a programming error.
    void set_command_state(command_id id, bool enabled);
    // The state of a command: the fixed one, or else the rules.
    bool command_enabled(command_id id) const;
    // Brings every action's enabled and checked state up to date.
    void update_command_states();

    using handler_t = std::function<void()>;
    void set_handler(command_id id, handler_t handler);
    bool has_handler(command_id id) const;
    // Runs the handler of an enabled command, then updates the states. A
    // disabled command only updates them: a key may come before the timer
    // has grayed its command.
    void dispatch(command_id id);

    // Makes the tool bar and docks it at the top of the window, or removes
    // it. The Week button's picture follows `week_3column` as the bar is
    // made.
    void set_tool_bar_shown(bool shown, bool week_3column);
    QToolBar* tool_bar() const { return tool_bar_; }

private:
    void build_menu();
    void add_command_state(command_id id, bool enabled);
    bool rule_enabled(command_id id) const;

    QMainWindow& window_;
    command_facts_t facts_;
    std::unordered_map<command_id, bool> fixed_states_;  // commands whose state is not a rule
    std::vector<QAction*> actions_;                      // owned by the window
    std::unordered_map<command_id, handler_t> handlers_;
    QToolBar* tool_bar_ = nullptr;  // owned by the window
    QTimer idle_timer_;
};
