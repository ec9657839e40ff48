// The window's Import and Export: text files read into the open calendar
// and the calendar written as text, by the same readers and writer as
// `dravix import` and `dravix export`.
#pragma once

#include <QObject>
#include <string>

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
    // file is chosen: every outcome ends in a message.
    void import_file(const std::string& path);
    // Writes the calendar to path as Export does once the file is chosen;
    // a failure ends in a message.
    void export_file(const std::string& path);

    // The name Export proposes for the calendar file `calendar`: ".dvx" in
    // any case replaced by ".txt", else ".txt" appended.
    static std::string proposed_export_name(const std::string& calendar);

private:
    void warn(const QString& text);
    void dialog_error(int code);

    view_context_c& frame_;
    calendar_document_c& document_;
};
