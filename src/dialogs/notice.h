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
class app_base_c;
class app_book_c;
class view_context_c;

// Where the notices open: each a little apart from the one before.
struct notice_cascade_t {
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
};

class notice_dialog_c : public QDialog {
    Q_OBJECT
public:
    enum : int { id_complete = 101, id_postpone = 102, id_what = 103, id_when = 104, id_help = 998 };

    // A notice for `appointment` (of the frame's book) whose notice time
    // `notice_time` has come. It is placed, filled and registered with the
    // frame; the caller shows it. It destroys itself when it closes.
    notice_dialog_c(view_context_c* frame, app_base_c* appointment, std::time_t notice_time);
    ~notice_dialog_c() override;

    // The occurrence the notice is for: the notice time plus the lead.
    std::time_t occurrence_start() const { return start_; }
    // The notice time it was raised for.
    std::time_t notice_time() const { return notice_time_; }
    // Not yet answered (nor dismissed).
    bool unanswered() const { return !closing_; }
    // The appointment, while it is still one of the book's records.
    app_base_c* appointment() const;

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

    // The moment in the form "Wed Mar 22 10:00:00 1995", local time.
    static QString when_text(std::time_t t);
    // The notices open now.
    static int open_count();
    // The notice windows that exist now, oldest first.
    static QList<notice_dialog_c*> live();
    // Where a window of outer size `size` proposed at `at` goes so that it
    // does not cover `keep_clear` (an open question): beside it on the right,
    // else on the left, else below or above it, within `area`; `at` itself
    // when they do not meet.
    static QPoint beside(QPoint at, QSize size, const QRect& keep_clear, const QRect& area);
    // The place of the next notice of outer size `size` on a screen of
    // `screen` pixels while `open` notices are open; moves the cascade on.
    static QPoint next_position(notice_cascade_t& cascade, int open, QSize screen, QSize size);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void place();
    // Closes the window, gives the focus back and, with `repaint`, redraws
    // the frame's view.
    void finish(bool repaint);

    view_context_c* frame_;
    app_base_c* appointment_;
    std::time_t notice_time_;
    std::uint64_t serial_;    // tells a record that took the old one's place from it
    const app_book_c* book_;  // the book the appointment belongs to
    std::time_t start_;
    QPointer<QWidget> focus_;  // had the keyboard focus when the notice came
    bool counted_ = false;
    bool closing_ = false;
    QLabel* when_;
    QPlainTextEdit* what_;
    QPushButton* complete_;
    QPushButton* postpone_;
    QPushButton* help_;
};
