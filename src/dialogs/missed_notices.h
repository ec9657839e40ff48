// The list of further notices: when more notices come due at once than
// notice windows may be open (notice_dialog_c::max_open), the rest are
// listed in this one window, with when and what, and answered together:
// Complete All answers each as its notice's Complete (or Ok) would, Postpone
// All postpones each that its notice could postpone and keeps the others
// listed. Like a notice it stays in front and is closed only by answering,
// so nothing missed goes unseen.
//
// The list keeps its own copy of each entry's texts and checks every record
// against the book before it changes it: the editor may delete appointments
// while the list is open, and a calendar replaced or closed dismisses it.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "dialogs/notice.h"

class QLabel;
class QPushButton;
class QTableView;
class appointment_c;
class calendar_c;
class missed_notices_model_c;
class view_context_c;

// One notice of the list: the appointment at its notice time.
struct missed_notice_t {
    appointment_c* appointment = nullptr;
    std::time_t notice_time = 0;
};

class missed_notices_dialog_c : public answer_window_c {
    Q_OBJECT
public:
    // Lists `notices` (in order of time) in the open list of `frame`'s book,
    // made and shown if there is none; returns it.
    static missed_notices_dialog_c* add(view_context_c* frame, const std::vector<missed_notice_t>& notices);
    // The list open now, or none.
    static missed_notices_dialog_c* open_list();
    // The earliest notice time listed and not yet answered, or 0.
    std::time_t earliest_notice() const;

    // How many notices are listed.
    int count() const;
    // The When and What texts of a row.
    QString when_text(int row) const;
    QString what_text(int row) const;

    QLabel* heading() const { return heading_; }
    QTableView* table() const { return table_; }
    QPushButton* complete_button() const { return complete_; }
    QPushButton* postpone_button() const { return postpone_; }
    QPushButton* help_button() const { return help_; }

    void cm_complete_all();
    void cm_postpone_all();
    void cm_help();

    // Closes the list without touching its appointments (the book is about
    // to be replaced or closed).
    void dismiss();

    ~missed_notices_dialog_c() override;

private:
    explicit missed_notices_dialog_c(view_context_c* frame);
    void append(const std::vector<missed_notice_t>& notices);
    void update_texts();
    void finish(bool repaint);

    view_context_c* frame_;
    const calendar_c* book_;
    missed_notices_model_c* model_;
    QLabel* heading_;
    QTableView* table_;
    QPushButton* complete_;
    QPushButton* postpone_;
    QPushButton* help_;
};
