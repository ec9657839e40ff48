#include "app/calendar_document.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dialog_runner.h"
#include "app/save_dialog.h"
#include "datetime/check.h"
#include "datetime/clock.h"
#include "dialogs/calendar_dialogs.h"
#include "fileio/calendar_lock.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"

namespace {

QString system_text(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

calendar_document_c::calendar_document_c(QWidget* window, config_t& config, const QString& program_name)
    : window_(window), config_(config), program_name_(program_name)
{
    calendar_dialog_data_.filter = QStringLiteral("Dravix Calendars (*.dvx)");
    calendar_dialog_data_.default_ext = QStringLiteral("dvx");
    text_dialog_data_.filter = QStringLiteral("ASCII Text Files (*.txt);;All Files (*)");
    text_dialog_data_.default_ext = QStringLiteral("txt");
}

calendar_document_c::~calendar_document_c() = default;

void calendar_document_c::warn(const QString& text)
{
    message_box(window_, text, mb_icon::warning, mb_buttons::ok);
}

void calendar_document_c::dialog_error(int code)
{
    message_box(window_, QStringLiteral("Internal Error:\nCannot display dialog box: %1").arg(code), mb_icon::stop,
                mb_buttons::ok);
}

bool calendar_document_c::can_save_silently() const
{
    // Where Save itself would ask for a name, nothing is written unasked.
    return book_ && !untitled_ && !calendar_dialog_data_.file_name.empty();
}

void calendar_document_c::discard()
{
    emit calendar_closing();
    emit book_windows_closing();
    book_.reset();
    lock_.reset();
    stamp_.reset();
    asked_stamp_.reset();
}

std::unique_ptr<calendar_lock_c> calendar_document_c::lock_calendar(const std::string& name, const QString& then)
{
    // A second lock of this process on the same calendar would wait for the first.
    if (lock_ && lock_->calendar() == calendar_lock_c::canonical_calendar_path(name))
        return std::move(lock_);
    lock_failure_t failure;
    auto lock = calendar_lock_c::acquire(name, CALENDAR_LOCK_WAIT, failure);
    if (!lock) {
        const QString reason = failure.kind == lock_failure::busy
                                   ? QStringLiteral("is in use by another Dravix process")
                                   : QStringLiteral("cannot be locked: %1: %2")
                                         .arg(from_path(failure.where), QString::fromLocal8Bit(failure.system_text));
        warn(named_failure(from_path(name), reason, then));
    }
    return lock;
}

bool calendar_document_c::may_write_over(const std::string& name, save_reason reason)
{
    file_stamp_t found;
    // The file read or saved, or none at all: nothing of another's is lost.
    if (!stamp_ || !file_stamp_of(name, found) || found == *stamp_)
        return true;
    if (reason == save_reason::sleep || (reason == save_reason::autosave && asked_stamp_ == found))
        return false;
    // A reopen would take the calendar from under an open dialog that works
    // on it: the autosave asks once none is open.
    if (reason == save_reason::autosave && QApplication::activeModalWidget())
        return false;
    asked_stamp_ = found;
    const QString shown = from_path(name);
    const QString question = QStringLiteral(
                                 "Calendar %1 was changed by another program since it was read or saved.\n"
                                 "Do you want to save over it?\n"
                                 "(No reopens it as it is now; Cancel leaves both as they are.)")
                                 .arg(shown);
    const mb_answer answer = message_box(window_, question, mb_icon::warning, mb_buttons::yes_no_cancel);
    if (answer == mb_answer::yes)
        return true;
    // Changes are dropped only when the user says so twice.
    const auto reopen_agreed = [&] {
        const QString drop = QStringLiteral(
                                 "Do you want to reopen calendar %1?\n"
                                 "The changes made since it was read or saved will be lost.")
                                 .arg(shown);
        return !book_->is_changed() ||
               message_box(window_, drop, mb_icon::warning, mb_buttons::yes_no) == mb_answer::yes;
    };
    if (answer == mb_answer::no && reopen_agreed())
        reopen();
    return false;
}

void calendar_document_c::reopen()
{
    // Kept across: the calendar stays this window's while it is read anew.
    auto lock = std::move(lock_);
    discard();
    lock_ = std::move(lock);
    open_calendar_file();
    emit view_changed();
}

bool calendar_document_c::query_save()
{
    if (commit_typing_)
        commit_typing_();
    if (!book_ || book_->readonly || !book_->is_changed())
        return true;
    switch (message_box(window_, QStringLiteral("Do you want to save the changed calendar?"), mb_icon::question,
                        mb_buttons::yes_no_cancel)) {
    case mb_answer::cancel: return false;
    case mb_answer::yes:
        // A save that failed or was cancelled must not let the changes go.
        cm_file_save();
        // A reopen that failed leaves no book.
        return !book_ || !book_->is_changed();
    default: return true;
    }
}

void calendar_document_c::prepare_initial_dir(file_dialog_data_t& data)
{
    data.initial_dir.clear();
    if (data.file_name.empty()) {
        data.initial_dir = data_folder;
        return;
    }
    // A known file: the dialog starts in its folder with an empty name.
    const auto slash = data.file_name.rfind('/');
    if (slash != std::string::npos) {
        data.initial_dir = slash == 0 ? std::string("/") : data.file_name.substr(0, slash);
        data.file_name.clear();
    }
}

bool calendar_document_c::close_calendar()
{
    if (!query_save())
        return false;
    discard();
    calendar_dialog_data_.file_name.clear();
    config_.appfile.clear();
    emit view_changed();
    return true;
}

void calendar_document_c::cm_file_new()
{
    if (!close_calendar())
        return;
    QInputDialog dialog(window_);
    dialog.setWindowTitle(program_name_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(QStringLiteral("Enter calendar title:"));
    dialog.setTextValue(QString());
    // The title must fit the calendar file.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setValidator(new utf8_length_validator_c(model_text_max, edit));
    if (run_dialog(&dialog) != QDialog::Accepted)
        return;
    std::string title = to_model_text(dialog.textValue());
    untitled_ = true;
    book_ = std::make_unique<calendar_c>(title, false);
    // Nothing of a new calendar was missed while the program was not running:
    // without this, a series entered with a start in the past would raise a
    // notice for every one of its past occurrences.
    book_->last_notified = now();
    emit view_changed();
}

void calendar_document_c::cm_file_open()
{
    if (!query_save())
        return;
    const std::string kept = calendar_dialog_data_.file_name;
    prepare_initial_dir(calendar_dialog_data_);
    open_dialog_c dialog(window_, calendar_dialog_data_, program_name_ + QStringLiteral(": Open"));
    const int result = run_dialog(&dialog);
    const std::string chosen = result == QDialog::Accepted ? dialog.chosen_file() : std::string();
    if (chosen.empty()) {
        calendar_dialog_data_.file_name = kept;
        if (result < 0)
            dialog_error(result);
        return;
    }
    // Taken before the old calendar goes: when another Dravix holds the
    // chosen one, the old calendar stays open.
    auto lock = lock_calendar(chosen, QStringLiteral("Cannot open calendar %1.").arg(from_path(chosen)));
    if (!lock) {
        calendar_dialog_data_.file_name = kept;
        return;
    }
    discard();
    lock_ = std::move(lock);
    calendar_dialog_data_.file_name = chosen;
    open_calendar_file();
    config_.appfile = chosen;
    emit view_changed();
}

void calendar_document_c::open_file(const std::string& path)
{
    if (!query_save())
        return;
    discard();
    calendar_dialog_data_.file_name = path;
    open_calendar_file();
    config_.appfile = path;
    emit view_changed();
}

void calendar_document_c::cm_file_close()
{
    close_calendar();
}

void calendar_document_c::cm_file_save()
{
    if (untitled_)
        cm_file_save_as();
    else
        write_calendar_file();
}

void calendar_document_c::cm_file_save_as()
{
    if (untitled_)
        calendar_dialog_data_.file_name.clear();
    const std::string kept = calendar_dialog_data_.file_name;
    prepare_initial_dir(calendar_dialog_data_);

    const save_choice_t choice = choose_save_file(window_, program_name_ + QStringLiteral(": Save As"),
                                                  QStringLiteral("save_as_dialog"), calendar_dialog_data_);
    const QString& chosen = choice.file;
    const int result = choice.result;
    if (chosen.isEmpty()) {
        calendar_dialog_data_.file_name = kept;
        if (result < 0)
            dialog_error(result);
        return;
    }
    const std::string target = to_path(chosen);
    auto lock = lock_calendar(target, QStringLiteral("Cannot save calendar."));
    if (!lock) {
        calendar_dialog_data_.file_name = kept;
        return;
    }
    // The old name's lock goes at the end, once the book is written under
    // the new one.
    std::swap(lock_, lock);
    calendar_dialog_data_.file_name = target;
    // The user chose to replace what is there.
    stamp_.reset();
    asked_stamp_.reset();
    write_calendar_file();
    config_.appfile = calendar_dialog_data_.file_name;
    if (untitled_)
        lock_.reset();
}

void calendar_document_c::cm_file_include()
{
    if (!book_)
        return;
    include_dialog_c dialog(window_);
    if (run_dialog(&dialog) != QDialog::Accepted)
        return;
    // The book is named without its extension, relative to the current directory.
    std::string path = dialog.chosen_path();
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".dvx") == 0)
        path.resize(path.size() - 4);
    // An include that leads back to the calendar's own file would make a
    // calendar that its next read refuses.
    calendar_file_id_t own;
    const bool has_file = !untitled_ && calendar_file_id(calendar_dialog_data_.file_name, own);
    // Read as the calendar's next opening reads it: beside the calendar
    // first, then in the current folder.
    std::optional<include_base_t> beside;
    if (has_file)
        beside.emplace(calendar_dialog_data_.file_name);
    if (include_book(*book_, path, has_file ? &own : nullptr) < 0) {
        warn(QStringLiteral("Cannot include calendar %1.dvx.\n%2")
                 .arg(from_path(path), from_model_text(book_->error_text())));
        return;
    }
    emit view_changed();
}

void calendar_document_c::cm_file_exclude()
{
    if (!book_)
        return;
    exclude_dialog_c dialog(
        window_, *book_, [this] { emit book_windows_closing(); }, [this] { emit view_changed(); });
    run_dialog(&dialog);
    emit view_changed();
}

void calendar_document_c::open_calendar_file()
{
    const std::string name = calendar_dialog_data_.file_name;
    const QString shown = from_path(name);
    const QString cannot_open = QStringLiteral("Cannot open calendar %1.").arg(shown);
    stamp_.reset();
    asked_stamp_.reset();
    // Taken before the read: no other Dravix writes the calendar while it is open here.
    lock_ = lock_calendar(name, cannot_open);
    if (!lock_)
        return;
    const auto fail = [&](const QString& reason, const QString& message) {
        lock_.reset();
        warn(named_failure(shown, reason, message));
    };

    // A file the user may not write opens read-only.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        const QString why = system_text(errno);
        fail(why, cannot_open + QLatin1Char('\n') + why);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder, a pipe or a device is no calendar (and a pipe would block the read).
        if (S_ISDIR(st.st_mode))
            fail(system_text(EISDIR), cannot_open + QLatin1Char('\n') + system_text(EISDIR));
        else
            fail(QStringLiteral("not a regular file"), cannot_open + QStringLiteral("\nNot a regular file."));
        return;
    }
    const bool readonly = is_write_protected(name);
    {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            fail(system_text(errno), QStringLiteral("Cannot open calendar"));
            return;
        }
        ::close(fd);
    }

    std::unique_ptr<calendar_c> book;
    try {
        book = std::make_unique<calendar_c>(readonly);
    } catch (const std::bad_alloc&) {
        lock_.reset();
        message_box(window_, QStringLiteral("Internal Error:\nOut of memory"), mb_icon::warning, mb_buttons::ok);
        return;
    }
    calfile_report_t report;
    const int result = read_calendar_file(name, *book, &report);
    book_ = std::move(book);
    if (result != 0) {
        // What was read stays open. Unless only included calendars failed,
        // the book is a partial copy of a damaged file: it becomes untitled,
        // so neither Save nor the autosave writes it over that file, and it
        // holds no lock.
        untitled_ = !report.only_includes_failed;
        if (untitled_)
            lock_.reset();
        else
            stamp_ = report.stamp;
        const QString file = report.failed_file.empty() ? shown : from_path(report.failed_file);
        const QString reason = report.failed_reason.empty() ? QStringLiteral("cannot be read")
                                                            : QString::fromLocal8Bit(report.failed_reason);
        warn(named_failure(file, reason, from_model_text(read_failure_text(*book_, report))));
        if (!untitled_)
            emit calendar_opened();
        return;
    }
    const calendar_c* _book = book_.get();
    // The message quotes the condition as written.
    // clang-format off
    DVX_ASSERT(_book->is_sane ());
    // clang-format on
    untitled_ = false;
    stamp_ = report.stamp;
    emit view_changed();
    emit calendar_opened();
}

void calendar_document_c::write_calendar_file(save_reason reason)
{
    if (!book_)
        return;
    const std::string name = calendar_dialog_data_.file_name;
    // Written under the calendar's lock, which the book holds already when
    // it has a file of its own.
    lock_ = lock_calendar(name, QStringLiteral("Cannot save calendar."));
    if (!lock_)
        return;
    if (!may_write_over(name, reason))
        return;
    std::string error;
    replace_failure_t failure;
    const std::time_t notified = book_->last_notified;
    const std::time_t earliest = earliest_open_notice_ ? earliest_open_notice_() : 0;
    if (earliest > 0 && earliest <= notified)
        book_->last_notified = earliest - 1;
    const int result = replace_file(
        name, [this](std::ostream& out) { return write_book(out, *book_) == 0; }, true, error, &failure);
    // In memory the scan goes on from where it was: the open notice is not raised twice.
    book_->last_notified = notified;
    if (result != 0) {
        // Not saved: the book must still count as changed.
        book_->changed = true;
        // The backup lies beside the file replaced, the target of a link.
        const std::string& replaced = failure.target.empty() ? name : failure.target;
        if (failure.step == replace_step::backup)
            warn(QStringLiteral("Cannot create backup calendar %1.\n%2")
                     .arg(from_path(backup_name(replaced)), QString::fromStdString(failure.system_text)));
        else if (failure.step == replace_step::create)
            warn(QStringLiteral("Cannot open calendar file for writing."));
        else
            warn(QStringLiteral("Cannot save calendar."));
        return;
    }
    book_->clear_changed();
    untitled_ = false;
    file_stamp_t saved;
    stamp_ = file_stamp_of(name, saved) ? std::optional<file_stamp_t>(saved) : std::nullopt;
    asked_stamp_.reset();
    lock_->remove_stale_temporaries();
    emit calendar_saved();
}
