// The application object: owns the settings and the main frame, keeps one
// instance of the program per user, and reads and writes the settings file.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <string>

#include "app/config.h"

class main_window_c;
class single_instance_c;

// How one run of the application ended.
struct run_result_t {
    enum kind_t { status, exception, unknown_exception, second_instance };
    kind_t kind = status;
    int code = 0;         // the loop's status; the exit code of a second instance
    std::string message;  // the exception's text
};

class application_c : public QObject {
    Q_OBJECT
public:
    // `instance_name` names the single-instance channel; tests pass their own.
    explicit application_c(const QString& name, const QString& instance_name = QString());
    ~application_c() override;

    config_t config;
    main_window_c* main_window = nullptr;
    config_t saved_config;

    const QString& name() const { return name_; }
    // The settings file: Dravix.ini in the current folder when there is
    // one, else dravix/Dravix.ini in the user's configuration folder.
    static std::string settings_file();
    // The calendar a first start opens: dravix/calendar.dvx in the user's
    // data folder.
    static std::string default_calendar_file();

    void load_settings();
    void save_settings();

    // False when another instance runs: it has been asked to show its
    // window, and this process must end with exit code 1. Otherwise the
    // main window is made and shown.
    bool check_single_instance();
    void create_main_window();

    // A calendar named on the command line (an absolute path): the window
    // opens it instead of the one of the settings, or hands it to the
    // instance that runs already.
    void set_file_to_open(const QString& file) { file_to_open_ = file; }

    // One run: the single-instance check, the main window, the message loop.
    run_result_t run();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the calendar at `path`, titled "Calendar", unless it exists;
    // false after a message when it cannot be made.
    bool make_default_calendar(const std::string& path);
    // Opens the files that later starts handed over, in their order.
    void take_handed_over();

    QString name_;
    QString instance_name_;
    single_instance_c* instance_ = nullptr;
    QString file_to_open_;
    std::deque<std::string> handed_over_;
    bool taking_handed_over_ = false;
};

// The question after an abnormal end of a run: its caption and text, or an
// empty caption when the run ended normally.
struct abnormal_question_t {
    QString caption;
    QString text;
};
abnormal_question_t abnormal_question(const run_result_t& result);

// Records an exception that reached the event dispatch (nullptr for one
// without a message text); the run ends and reports it.
void note_uncaught_exception(const char* message);

// Runs `run_once` until it ends with status 0, asking "Run Again?" after an
// abnormal end; returns the process's exit code.
int run_loop(const std::function<run_result_t()>& run_once);
