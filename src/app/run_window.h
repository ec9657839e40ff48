#pragma once

#include <QApplication>

// The platform's application: an exception that reaches the event dispatch
// ends the run (through note_uncaught_exception), so the run loop can ask
// whether to start again.
class guarded_application_c : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Starts the calendar window and runs it, again after an abnormal end when
// the user asks so; returns the process's exit code.
int run_window(int argc, char** argv);
