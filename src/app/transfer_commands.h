// The window's Import and Export: text files read into the open calendar
// and the calendar written as text, by the same readers and writer as
// `dravix import` and `dravix export`.
//
// An iCalendar file comes from other programs and is read by the helper
// process (app/helper_process.h), which writes its appointments as a
// calendar file that the window then adds to its calendar: a fault of the
// iCalendar parser ends the helper, never the window with the user's
// unsaved work. Such an import ends later, its message shown then; the
// window goes on meanwhile. The program's own text forms are read here.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "app/helper_process.h"

class calendar_document_c;
class view_context_c;

class transfer_commands_c : public QObject {
    Q_OBJECT
public:
    // The document holds the calendar, its file and the memory of the last
    // text file (its text_dialog_data).
    transfer_commands_c(view_context_c& frame, calendar_document_c& document);
    ~transfer_commands_c() override;

    // Import: a text file chosen in the open dialog is read into the
    // calendar, all or nothing: a file that cannot be read whole leaves the
    // calendar as it was and shows why.
    void cm_import();
    // Export: the calendar written as text to a file chosen in the save
    // dialog, the replaced file kept as its backup.
    void cm_export();

    // Reads the text file at path into the calendar as Import does once the
    // file is chosen: every outcome ends in a message (for an iCalendar
    // file once the helper has ended).
    void import_file(const std::string& path);
    // An iCalendar file is being read; Import waits for its end.
    bool importing() const { return helper_run_ != nullptr; }

    // The longest an iCalendar import may take.
    static constexpr int import_bound_ms = 5 * 60 * 1000;
    // Writes the calendar to path as Export does once the file is chosen;
    // a failure ends in a message.
    void export_file(const std::string& path);

    // The name Export proposes for the calendar file `calendar`: ".dvx" in
    // any case replaced by ".txt", else ".txt" appended.
    static std::string proposed_export_name(const std::string& calendar);

private:
    struct helper_run_t;
    void warn(const QString& text);
    void dialog_error(int code);
    void import_with_helper(const std::string& path);
    void helper_import_ended(const helper_answer_t& answer);

    view_context_c& frame_;
    calendar_document_c& document_;
    helper_process_c helper_;
    std::unique_ptr<helper_run_t> helper_run_;  // the iCalendar import under way
};
