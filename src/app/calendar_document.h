// The open calendar and its file: the book, whether it has a file to save
// to, the file commands New, Open, Close, Save, Save As, Include and
// Exclude, the save prompt, and the reading and writing of the calendar
// file. It shows no window of its own: its questions go through
// message_box, its dialogs through run_dialog, both parented to `window`.
//
// While a calendar is open under a file name the document holds that
// calendar's lock (fileio/calendar_lock.h), taken before the file is read
// and let go when the calendar is closed or replaced, so that no other
// Dravix writes the calendar meanwhile. A book without a file of its own
// (new, or a partial copy of a damaged file) holds none.
#pragma once

#include <QObject>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/config.h"
#include "dialogs/file_dialog_data.h"
#include "fileio/safe_file.h"

class QWidget;
class calendar_c;
class calendar_lock_c;

// Who asked for a save: it decides what happens when the calendar's file
// was replaced on disk (see write_calendar_file).
enum class save_reason { user, autosave, sleep };

class calendar_document_c : public QObject {
    Q_OBJECT
public:
    // `window` parents the dialogs and message boxes; `config` holds the
    // `appfile` setting that follows the calendar's file; `program_name`
    // begins the dialogs' captions.
    calendar_document_c(QWidget* window, config_t& config, const QString& program_name);
    ~calendar_document_c() override;

    // The open calendar, or none.
    calendar_c* book() const { return book_.get(); }
    // True while the calendar has no file to save to; true at first.
    bool untitled() const { return untitled_; }
    // The calendar's file: Save writes to its file_name ("" when none is
    // known). The text files' data serves Import and Export.
    file_dialog_data_t& calendar_dialog_data() { return calendar_dialog_data_; }
    const file_dialog_data_t& calendar_dialog_data() const { return calendar_dialog_data_; }
    file_dialog_data_t& text_dialog_data() { return text_dialog_data_; }

    // The file commands.
    void cm_file_new();
    void cm_file_open();
    // Opens the calendar at path as Open does once a file is chosen: the
    // save prompt first (a file named on a later command line).
    void open_file(const std::string& path);
    void cm_file_close();
    void cm_file_save();
    void cm_file_save_as();
    void cm_file_include();
    void cm_file_exclude();

    // The save prompt: false when the user cancelled, or when the changes
    // asked to be saved could not be.
    bool query_save();
    // Reads the file of calendar_dialog_data into a new book, under the
    // calendar's lock; every failure ends in a message whose first line
    // names the file and why ("FILE: REASON"). The caller has let the old
    // book go.
    void open_calendar_file();
    // Writes the book to the file of calendar_dialog_data, with a backup,
    // then removes what stopped saves of the calendar left behind.
    // The file's last_notified stays before the earliest notice not yet
    // answered, so a notice closed with its calendar is raised again, as a
    // missed one, when the calendar opens next.
    //
    // A file at the calendar's name that is no longer the one read or last
    // saved (another program replaced or rewrote it) is never written over
    // unasked. A save the user asked for asks whether to save over it, or
    // else to reopen it (after a second question when that drops changes),
    // or to leave both alone. The autosave asks the same, but once for each
    // such file: after Cancel it leaves that file alone until it changes
    // again, and the next Save asks. The save before sleep never asks, as
    // nobody may be there and the system waits only briefly: it skips the
    // write, and the next save that asks finds the file as it is.
    void write_calendar_file(save_reason reason = save_reason::user);
    // The notice time of the earliest notice of the book not yet answered,
    // or 0 (the frame tells; without it there is none).
    using open_notices_t = std::function<std::time_t()>;
    void set_earliest_open_notice(open_notices_t earliest) { earliest_open_notice_ = std::move(earliest); }
    // Puts into the book what a view holds typed and not yet entered, so
    // that the question about changes covers it (the frame tells).
    void set_typing_committer(std::function<void()> commit) { commit_typing_ = std::move(commit); }
    // Puts what a view holds typed into the book now: before the book's own
    // appointments are replaced (a sync), typing must count as a change.
    void commit_typing()
    {
        if (commit_typing_)
            commit_typing_();
    }
    // Before a file dialog: it starts in the folder of the known file with
    // an empty name, or in the data folder when no file is known.
    static void prepare_initial_dir(file_dialog_data_t& data);
    // The book may be written without asking: it has a file of its own.
    bool can_save_silently() const;
    // The book goes without a question (the frame's end).
    void discard();

signals:
    // The windows that refer to the book must close now: the book or some
    // of its appointments are about to go.
    void book_windows_closing();
    // What the views show of the calendar changed.
    void view_changed();
    // A calendar was read from its file (also when only included calendars
    // failed), was written to it, or is about to go.
    void calendar_opened();
    void calendar_saved();
    void calendar_closing();

private:
    // Close, and the first step of New: false when the save prompt was
    // cancelled.
    bool close_calendar();
    void warn(const QString& text);
    void dialog_error(int code);
    // The lock of the calendar at name: the one held when it is that
    // calendar's (taken out of lock_), else a new one. Null after a message
    // that names the file, above `then`, when it cannot be taken.
    std::unique_ptr<calendar_lock_c> lock_calendar(const std::string& name, const QString& then);
    // Before a save over the calendar's file: true when it may go on. Asks
    // about a file replaced on disk, and reopens it when told to.
    bool may_write_over(const std::string& name, save_reason reason);
    // The calendar's file read anew, as Open reads it, under the same lock.
    void reopen();

    QWidget* window_;
    config_t& config_;
    QString program_name_;
    std::unique_ptr<calendar_c> book_;
    bool untitled_ = true;
    file_dialog_data_t calendar_dialog_data_;
    file_dialog_data_t text_dialog_data_;
    open_notices_t earliest_open_notice_;
    std::function<void()> commit_typing_;
    std::unique_ptr<calendar_lock_c> lock_;
    // The file read or last saved at the calendar's name; none when there
    // is nothing to compare (a new name, which the user chose to replace).
    std::optional<file_stamp_t> stamp_;
    // A replaced file the user was asked about: the autosave asks no more.
    std::optional<file_stamp_t> asked_stamp_;
};
