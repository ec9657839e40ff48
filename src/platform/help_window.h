// The help window: HTML help pages compiled into the program, shown in one
// reused window.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

// Help contexts that dialogs ask for.
enum : int {
    help_appointment_editor = 308,
    help_appointment_notice = 2101,
    help_program_settings = 401,
    help_calendar_settings = 402,
};

class help_window_c : public QWidget {
    Q_OBJECT
public:
    explicit help_window_c(QWidget* parent = nullptr);

    void show_page(const QUrl& url);
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

void show_help_contents();
void show_help_on_help();
// Shows the page of `context`; an unknown context shows the contents.
// Returns false for an unknown context.
bool show_help_context(int context);
// Closes and destroys the window (the main window no longer needs help).
void close_help();

// The window, or nullptr while none is open.
help_window_c* help_window();

// The page of a context, or an empty URL for an unknown one.
QUrl help_context_url(int context);
QUrl help_contents_url();
QUrl help_on_help_url();
