// The Appointment Editor: a modeless dialog that lists the appointments of
// one day (the editor date) and shows the fields of one of them, with which
// the user inserts, changes and deletes appointments of the open book.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/appointment_editor_form.h"
#include "dialogs/appointment_editor_layout.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class appointment_c;
class calendar_c;
class appointment_editor_c;

// An appointment, by its serial number, and the moment of one of its
// occurrences.
struct occurrence_key_t {
    std::uint64_t serial = 0;
    std::time_t when = 0;
    bool operator==(const occurrence_key_t& o) const = default;
};

// The day list: rows sorted by their text, each with its appointment's
// serial number and the occurrence time. It tells its dialog after every
// release of a mouse button or a key, so the fields follow the selection.
class editor_day_list_c : public QListWidget {
    Q_OBJECT
public:
    editor_day_list_c(appointment_editor_c* dialog, QWidget* parent);

    // `first`: an all-day row, before those of a time.
    void add_row(const QString& text, const occurrence_key_t& pair, bool first = false);
    // The pair of a row, or an empty pair (serial 0) for a row out of range.
    occurrence_key_t row_pair(int row) const;
    // The selected row, -1 for none.
    int selected_row() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    appointment_editor_c* dialog_;
};

class appointment_editor_c : public QDialog {
    Q_OBJECT
public:
    // Control ids of the dialog: appointment_editor_c::id_insert and so on.
    using enum editor_ids::control_id;

    appointment_editor_c(QWidget* parent, std::time_t date);
    ~appointment_editor_c() override;

    // The book to work on (not owned); set before each opening.
    void set_book(calendar_c* book) { book_ = book; }
    calendar_c* book() const { return book_; }
    void set_date(std::time_t date) { date_ = date; }
    // The editor date: only its day, month and year count.
    std::time_t date() const { return date_; }
    // Runs after every change of the book (the main window redraws its view).
    void set_change_notifier(std::function<void()> notify) { notify_ = std::move(notify); }

    // Set-up, day list and show: what opening the window does.
    void open_window();
    // Empties the month and day lists, forgets the book and hides the window.
    void close_window();
    bool is_open() const { return isVisible(); }

    void fill_day_list();
    // Moves to the day of an occurrence and shows it selected, its fields
    // filled (Paste: the user corrects what was read from the clipboard).
    // Without such a row nothing is selected.
    void show_occurrence(const occurrence_key_t& occurrence);
    // The fields follow the selected row of the day list.
    void show_selection();
    void show_repeat_panel(bool shown);
    bool repeat_panel_shown() const { return panel_shown_; }

    // The buttons' commands.
    void cm_insert();
    void cm_change();
    void cm_delete();
    void cm_repeat();
    void cm_help();

    // A control by its id, or nullptr.
    QWidget* control(int id) const;
    editor_day_list_c* day_list() const { return day_list_; }
    // The appointment shown in the fields, or nullptr.
    const appointment_c* shown() const { return record_of(shown_serial_); }

    // A number field's value: its first two characters read like atoi.
    static int field_number(const QString& text);

    void reject() override;

private:
    void make_controls();
    void name_unlabelled_controls();
    void place_weekday_boxes();
    QWidget* make_control(const editor_control_t& c);
    void bind_controls();
    void connect_controls();
    // The control of `id` as the kind of widget the table makes for it.
    template <class T>
    T* control_as(int id) const;
    void setup_window();
    // The appointment the fields describe, its questions asked; nothing
    // (record() null) when the user refused or a field could not be used.
    // With `follow_date` the editor date follows a start on another day.
    editor_build_t ask_and_build(const appointment_c* old, bool follow_date);
    // The new appointment made from the fields, already in the book, or
    // nullptr when the user refused or a field could not be used.
    appointment_c* build_from_fields(const appointment_c* old);
    appointment_c* add_to_book(editor_build_t built);
    // Change of one occurrence of a series, and of all of them.
    void change_occurrence(std::uint64_t series, std::time_t when);
    // False when the user chose to keep the series as it was (nothing
    // changed, the fields keep what was typed).
    bool change_series(std::uint64_t series);
    // Whether the user lets a changed rule drop the exceptions it no longer
    // falls on; they are dropped from the book and the new series.
    bool drop_exceptions(recurring_appointment_c& made, const recurring_appointment_c& was);
    // The repeat panel's days follow the start and the unit; the time
    // fields give way to the days of an all-day appointment.
    void refresh_on_choices(std::uint8_t weekdays, int nth, int nth_weekday, bool keep_other);
    void follow_start();
    void remember_choices();
    void update_shown_controls();
    // The appointment of the selected row while it is still in the book;
    // a row whose appointment has gone refills the list and gives nullptr.
    appointment_c* selected_appointment();
    // The book's appointment with that serial number, or nullptr.
    appointment_c* record_of(std::uint64_t serial) const;
    void remove_from_book(appointment_c* app);
    void after_change();
    void every_unit_picked(int index);
    void limit_comments();
    void show_lead_enabled(bool no_notice);
    bool shows_control(const QWidget* w) const;
    void set_comments_text(const QString& text);
    editor_fields_t read_fields() const;
    void write_fields(const editor_fields_t& fields);

    std::time_t date_;
    calendar_c* book_ = nullptr;
    std::uint64_t shown_serial_ = 0;  // of the appointment shown; 0 for none
    std::optional<int> year_;         // the year a start is composed in, see editor_fields_t
    bool panel_shown_ = true;
    bool writing_ = false;  // the fields are being written, not edited
    int own_weekday_ = 0;   // the start's, checked for good
    // The weekdays checked beside the start's, and the kind of day picked
    // (0 the day of the month, 1 the weekday's place, -1 the last one).
    std::uint8_t chosen_weekdays_ = 0;
    int chosen_nth_ = 0;
    // The dialog's size with the repeat panel shown.
    QSize full_size_;
    std::function<void()> notify_;

    editor_day_list_c* day_list_;
    QLineEdit* day_;
    QComboBox* month_;
    QLineEdit* hour_;
    QLineEdit* minute_;
    QLineEdit* duration_hours_;
    QLineEdit* duration_minutes_;
    QCheckBox* all_day_;
    QLineEdit* days_;
    QLabel* duration_label_ = nullptr;
    QCheckBox* alarm_;
    QCheckBox* no_notice_;
    QLineEdit* notice_hours_;
    QLineEdit* notice_minutes_;
    QButtonGroup* priority_;
    QLineEdit* summary_;
    QPlainTextEdit* comments_;
    QButtonGroup* status_;
    QLineEdit* every_count_;
    QComboBox* every_unit_;
    QLineEdit* for_count_;
    QComboBox* for_unit_;
    std::array<QCheckBox*, 7> weekday_boxes_{};
    QComboBox* on_choice_;
    QPushButton* insert_;
    QPushButton* change_;
    QPushButton* delete_;
    QPushButton* done_;
    QPushButton* help_;
    QPushButton* repeat_;
    QLabel* marker_;
    // The comments as last accepted by the bound on their stored length.
    QString comments_text_;
    int comments_cursor_ = 0;
    bool limiting_ = false;
};
