// The Edit and Search commands that work on the open calendar as a whole:
// Paste (the clipboard's text as a new appointment), Clear All (the
// one-time appointments of the shown day, week or month) and Find with
// Find Next (a modeless dialog; each Find Next moves the views to the next
// appointment whose texts contain the search text).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <ctime>
#include <string>

#include "datetime/timeval.h"
#include "platform/view_context.h"

class command_router_c;
class find_dialog_c;
class view_host_c;

// The moments Clear All clears for a view shown on `date`: whole local
// calendar days, from 00:00:00 of the first to 23:59:59 of the last. A
// week runs from Monday to Sunday whatever the first weekday of the month
// view; a week or a day in which the clocks change is an hour shorter or
// longer than 7 or 1 times 86400 seconds.
day_range_t clear_range(view_kind view, std::time_t date);

// Clipboard text as the calendar keeps it: UTF-8, and each line break a
// CR LF (a CR LF of the text stays one).
std::string pasted_model_text(const QString& text);

class edit_commands_c : public QObject {
    Q_OBJECT
public:
    // `router` holds the state of Find Next, which follows the dialog;
    // `views` tells the view shown.
    edit_commands_c(view_context_c& frame, command_router_c& router, const view_host_c& views);
    ~edit_commands_c() override;

    // Paste: the clipboard's text as a new one-time appointment, the
    // Appointment Editor opened on its day with it selected. Nothing
    // without a text.
    void paste_appointment();
    // Clear All: after a question, deletes the calendar's own one-time
    // appointments in the shown view's range; recurring appointments and
    // those of included calendars stay. In the day view, which shows every
    // appointment of its day, the question says how many go.
    void clear_view();
    // Find: opens the dialog and starts the search over; an open dialog
    // comes to the front.
    void open_find();
    // Find Next and F3: the next match of the dialog's text, while the
    // dialog is open.
    void find_next();
    // Moves the views to the next appointment at or after the current date
    // whose summary or comments contain the search text; nothing when
    // there is none (nor without a calendar).
    void find_again();

    // The open Find dialog, or none.
    find_dialog_c* find_dialog() const;
    // The text of the last search; the dialog opens with it.
    const QString& find_text() const { return find_text_; }

private:
    void find_dialog_closed();

    view_context_c& frame_;
    command_router_c& router_;
    const view_host_c& views_;
    QPointer<find_dialog_c> find_dialog_;  // a child of the frame's window
    QString find_text_;
};
