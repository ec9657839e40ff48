/*
 * Three dialogs about calendar files: one picks a file to open, one picks a write-protected
 * calendar to include, and one takes included calendars out of a book. The first two read the
 * selected file into a temporary calendar_c just to show its title, and hand back a path without
 * touching the caller's book. The third works directly on the caller's book, with a callback
 * before and after each exclusion. Widgets are created with the dialog as parent, so Qt destroys
 * them with it.
 */
#include "dialogs/calendar_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/view_context.h"
#include "platform/gui_text.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "fileio/safe_file.h"
#include "platform/dialog_units.h"
#include "platform/message_box.h"

namespace {

// The macro has to be a string literal, because it is joined to ": " at compile time.
QString caption(const char* what)
{
    return QStringLiteral(DRAVIX_PRODUCT_NAME ": ") + QString::fromLatin1(what);
}

// With a buddy, the letter after '&' moves the focus there: "&File" makes Alt+F reach the list.
// The accessible name is the same text without the '&', "File". The buddy must therefore exist
// before its label is made.
QLabel* add_label(QWidget* parent, const QString& text, const QRect& place, QWidget* buddy = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    if (buddy) {
        label->setBuddy(buddy);
        // A list box does not take a name from its label by itself.
        buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    }
    return label;
}

}  // namespace

// On failure `title` keeps its old value, so the result has to be tested before it is used.
bool read_calendar_title(const std::string& path, std::string& title)
{
    calendar_c book(false);
    book.title_only = true;
    if (read_book_file(path, book) != 0)
        return false;
    title = book.title;
    return true;
}

// ---------------------------------------------------------------------------
// Open

open_dialog_c::open_dialog_c(QWidget* parent, const file_dialog_data_t& dialog_data, const QString& title)
    : QFileDialog(parent, title)
{
    setObjectName(QStringLiteral("open_dialog"));
    // The native dialog has neither the grid layout nor the named child widgets that the code
    // below extends and connects to.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    // The dialog would otherwise take the mode last used from the user's settings.
    setViewMode(QFileDialog::List);
    setNameFilter(dialog_data.filter);
    // An empty folder means the current directory; a relative one is resolved against it.
    setDirectory(dialog_data.initial_dir.empty() ? QDir::currentPath()
                                                 : QDir(from_path(dialog_data.initial_dir)).absolutePath());

    // The extra row below the dialog's own controls.
    calendar_ = new QLineEdit(this);
    calendar_->setObjectName(QStringLiteral("calendar_title"));
    calendar_->setReadOnly(true);
    // The row count is read before anything is added, so it is the index of the first free row.
    // With three columns the label takes column 0 and the title spans the other two; std::max
    // keeps the span at 1 or more in a narrower grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* label = new QLabel(QStringLiteral("Calendar:"), this);
        label->setBuddy(calendar_);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(calendar_, row, 1, 1, std::max(1, grid->columnCount() - 1));
    }

    connect(this, &QFileDialog::currentChanged, this, &open_dialog_c::show_calendar_title);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(findChild<QListView*>(QStringLiteral("listView"))),
          static_cast<QAbstractItemView*>(findChild<QTreeView*>(QStringLiteral("treeView")))}) {
        // The views are looked up by the object names Qt gives them; one that is not found is
        // skipped.
        if (view && view->selectionModel())
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &open_dialog_c::update_title);
    }

    // Typed names select nothing in the list.
    if (auto* name_edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name_edit, &QLineEdit::textChanged, this, &open_dialog_c::update_title);

    if (!dialog_data.file_name.empty())
        selectFile(from_path(dialog_data.file_name));
    // Sets the title for the initial state, whether or not preselecting a file raised a signal.
    update_title();
}

// Empty when nothing is selected or the selection is a folder. Existence is not tested here.
std::string open_dialog_c::chosen_file() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return {};
    const QFileInfo info(files.front());
    return info.isDir() ? std::string() : to_path(files.front());
}

void open_dialog_c::update_title()
{
    const QStringList files = selectedFiles();
    show_calendar_title(files.isEmpty() ? QString() : files.front());
}

// The tests run from cheap to costly, and the file is read only if it is a regular one. While a
// name is being typed, the field stays blank until the text names a readable calendar; no message
// appears.
void open_dialog_c::show_calendar_title(const QString& path)
{
    std::string title;
    if (!path.isEmpty() && QFileInfo(path).isFile() && read_calendar_title(to_path(path), title))
        calendar_->setText(from_model_text(title));
    else
        calendar_->clear();
}

// ---------------------------------------------------------------------------
// Include

include_dialog_c::include_dialog_c(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("include_dialog"));
    setWindowTitle(caption("Include"));
    const dialog_units_c du(font());

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("file_list"));
    list_->setSortingEnabled(true);
    list_->setGeometry(du.rect(39, 5, 104, 40));
    add_label(this, QStringLiteral("&File"), du.rect(6, 6, 30, 8), list_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok_button"));
    ok->setDefault(true);
    ok->setGeometry(du.rect(148, 6, 50, 14));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    cancel->setGeometry(du.rect(148, 24, 50, 14));

    calendar_ = new QLineEdit(this);
    calendar_->setObjectName(QStringLiteral("calendar_title"));
    calendar_->setReadOnly(true);
    calendar_->setGeometry(du.rect(38, 50, 163, 12));
    add_label(this, QStringLiteral("Calendar"), du.rect(6, 52, 31, 8), calendar_);

    // Why a calendar the user expects may be missing from the list.
    QLabel* note = add_label(this,
                             QStringLiteral("Only the write-protected calendars of the folder %1 are listed: make a "
                                            "calendar read-only to include it.")
                                 .arg(QString::fromLatin1(data_folder)),
                             du.rect(6, 66, 195, 16));
    note->setObjectName(QStringLiteral("list_note"));
    note->setWordWrap(true);

    setFixedSize(du.size(207, 86));

    connect(ok, &QPushButton::clicked, this, &include_dialog_c::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fill_list();
    // Connected after filling, so only later selection changes load a file.
    connect(list_, &QListWidget::itemSelectionChanged, this, &include_dialog_c::show_calendar_title);
}

void include_dialog_c::fill_list()
{
    // Only calendars the user marked read-only may be included.
    const QDir dir(QString::fromLatin1(data_folder));
    // The names come without their folder, so it is put in front again wherever a path is needed.
    // The match is case-sensitive: "A.DVX" is not listed.
    const QStringList names = dir.entryList({QStringLiteral("*.dvx")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QString& name : names)
        if (is_write_protected(to_path(dir.filePath(name))))
            list_->addItem(name);
}

void include_dialog_c::show_calendar_title()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty() || selected.front()->text().size() <= 1) {
        calendar_->clear();
        return;
    }
    const std::string path = std::string(data_folder) + "/" + to_path(selected.front()->text());
    calendar_c book(false);
    if (read_book_file(path, book) != 0) {
        // Cleared before the message, so the previous calendar's title does not stay visible
        // behind it.
        calendar_->clear();
        message_box(this, QStringLiteral("Cannot load calendar %1").arg(from_path(path)), mb_icon::warning,
                    mb_buttons::ok);
        return;
    }
    calendar_->setText(from_model_text(book.title));
}

void include_dialog_c::accept()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Stored because chosen_path reads this and not the list. Without a selection, OK ends like
    // Cancel.
    chosen_ = selected.isEmpty() ? QString() : selected.front()->text();
    if (chosen_.size() > 1)
        QDialog::accept();
    else
        reject();
}

// Meaningful only after the dialog was accepted; before that the result is just the folder and a
// slash.
std::string include_dialog_c::chosen_path() const
{
    return std::string(data_folder) + "/" + to_path(chosen_);
}

// ---------------------------------------------------------------------------
// Exclude

exclude_dialog_c::exclude_dialog_c(QWidget* parent, calendar_c& book, std::function<void()> before_exclude,
                                   std::function<void()> after_exclude)
    : QDialog(parent), book_(book), before_(std::move(before_exclude)), after_(std::move(after_exclude))
{
    setObjectName(QStringLiteral("exclude_dialog"));
    setWindowTitle(caption("Exclude"));
    const dialog_units_c du(font());

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("book_list"));
    list_->setSortingEnabled(true);
    list_->setGeometry(du.rect(7, 18, 132, 40));
    add_label(this, QStringLiteral("&Calendar"), du.rect(6, 5, 60, 8), list_);

    exclude_ = new QPushButton(QStringLiteral("&Exclude"), this);
    exclude_->setObjectName(QStringLiteral("exclude_button"));
    exclude_->setDefault(true);
    exclude_->setAutoDefault(true);
    exclude_->setGeometry(du.rect(148, 6, 50, 14));
    auto* done = new QPushButton(QStringLiteral("&Done"), this);
    done->setObjectName(QStringLiteral("done_button"));
    // Keeps Enter on Exclude even when Done has the focus.
    done->setAutoDefault(false);
    done->setGeometry(du.rect(148, 24, 50, 14));

    setFixedSize(du.size(207, 68));

    // Titles may be empty or alike, so each row also carries the entry's name, the key for
    // excluding it. An entry without a loaded book gets a blank row.
    for (const auto& entry : book_.includes.entries()) {
        auto* item = new QListWidgetItem(from_model_text(entry->book ? entry->book->title : std::string()));
        item->setData(Qt::UserRole, QByteArray::fromStdString(entry->name));
        list_->addItem(item);
    }

    connect(exclude_, &QPushButton::clicked, this, &exclude_dialog_c::exclude_selected);
    // Exclusions take effect at once, so Done has nothing to confirm and the dialog's result is
    // Rejected either way.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
}

void exclude_dialog_c::exclude_selected()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = selected.front();
    const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
    // Runs while the book is still included. If the exclusion then fails, the row stays and after_
    // is not called.
    if (before_ && book_.find_included(name))
        before_();
    if (book_.exclude_book(name) != 0) {
        message_box(this, QStringLiteral("Cannot exclude calendar.\n") + from_model_text(book_.error_text()),
                    mb_icon::warning, mb_buttons::ok);
        return;
    }
    // Deleting the item also removes its row from the list, so after_ runs when list and book
    // agree again.
    delete item;
    if (after_)
        after_();
}
