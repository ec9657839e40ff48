// The Appointment Notice: a small window that stays in front of all others,
// tells when and what, and must be answered: Complete (Ok for recurring and
// read-only appointments) or Postpone by steps of five minutes.
//
// A notice is a top-level window of its own, outside the frame's window
// hierarchy: the questions and dialogs of the frame and the editor are modal
// to their windows only, so a notice that comes due while one of them is
// open can still be answered. It opens beside an open question rather than
// over it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <ctime>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class appointment_c;
class calendar_c;
class view_context_c;

// Whether Postpone can move the notice of `appointment` on: an own one-time
// appointment with a notice lead whose occurrence at `start` lies after
// `moment`.
bool can_postpone(const appointment_c& appointment, std::time_t start, std::time_t moment);
// Shortens the notice lead by whole steps of five minutes until the next
// notice time lies after `moment` or the lead is 0.
void postpone_notice(appointment_c& appointment, std::time_t moment);

// A window in front of all others that only its answers close: Enter,
// Escape and the window's own closing only beep.
class answer_window_c : public QDialog {
public:
    answer_window_c();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    bool closing_ = false;  // answered: it closes now
};

class notice_dialog_c : public answer_window_c {
    Q_OBJECT
public:
    enum : int { id_complete = 101, id_postpone = 102, id_what = 103, id_when = 104, id_help = 998 };

    // A notice for `appointment` (of the frame's book) whose notice time
    // `notice_time` has come. It is placed, filled and registered with the
    // frame; the caller shows it. It destroys itself when it closes.
    notice_dialog_c(view_context_c* frame, appointment_c* appointment, std::time_t notice_time);
    ~notice_dialog_c() override;

    // The occurrence the notice is for: the notice time plus the lead.
    std::time_t occurrence_start() const { return start_; }
    // The notice time it was raised for.
    std::time_t notice_time() const { return notice_time_; }
    // Not yet answered (nor dismissed).
    bool unanswered() const { return !closing_; }
    // The appointment, while it is still one of the book's records.
    appointment_c* appointment() const;

    QLabel* when_label() const { return when_; }
    QPlainTextEdit* what_edit() const { return what_; }
    QPushButton* complete_button() const { return complete_; }
    QPushButton* postpone_button() const { return postpone_; }
    QPushButton* help_button() const { return help_; }

    void cm_complete();
    void cm_postpone();
    void cm_help();

    // Closes the notice without touching its appointment (the book is about
    // to be replaced or closed).
    void dismiss();

    // The moment in the form "Wed Mar 22 10:00:00 1995", local time; the
    // day alone, "Wed Mar 22 1995", for an all-day occurrence, whose clock
    // time says nothing.
    static QString when_text(std::time_t t, bool all_day = false);
    // The notices open now.
    static int open_count();
    // At most this many notices are open at once: the scan lists further
    // ones in one window (dialogs/missed_notices.h), so that a calendar
    // whose last notice was long ago does not open thousands of windows.
    static constexpr int max_open = 5;
    // The notice windows that exist now, oldest first.
    static QList<notice_dialog_c*> live();
    // The earliest notice time of the notices of the frame's book not yet
    // answered, in windows or listed (dialogs/missed_notices.h); 0 if none.
    static std::time_t earliest_unanswered();
    // Where a window of outer size `size` proposed at `at` goes so that it
    // does not cover `keep_clear` (an open question): beside it on the right,
    // else on the left, else below or above it, within `area`; `at` itself
    // when they do not meet.
    static QPoint beside(QPoint at, QSize size, const QRect& keep_clear, const QRect& area);
    // The place of a window of outer size `size` in `area` that covers none
    // of the windows `taken`: the centre of the area first, then each
    // further one beside the one before, row by row, and on from the top
    // once the rows reach the bottom. When every place is taken, a little
    // below and right of the centre.
    static QPoint next_position(const QRect& area, QSize size, const QList<QRect>& taken);
    // Where the notices and the list of further ones are: their windows'
    // frames, less `except`.
    static QList<QRect> taken_places(const QWidget* except);
    // The screen area in which notices of `frame` are placed.
    static QRect notice_area(view_context_c* frame);

private:
    void place();
    // Closes the window, gives the focus back and, with `repaint`, redraws
    // the frame's view.
    void finish(bool repaint);

    view_context_c* frame_;
    appointment_c* appointment_;
    std::time_t notice_time_;
    std::uint64_t serial_;    // tells a record that took the old one's place from it
    const calendar_c* book_;  // the book the appointment belongs to
    std::time_t start_;
    QPointer<QWidget> focus_;  // had the keyboard focus when the notice came
    bool counted_ = false;
    QLabel* when_;
    QPlainTextEdit* what_;
    QPushButton* complete_;
    QPushButton* postpone_;
    QPushButton* help_;
};
