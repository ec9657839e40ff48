/*
 * Runs the appointment editor: a list of one day's appointments, fields that show the selected
 * one, and commands that insert, change or delete records in the book. Opening fills the month and
 * unit lists first and the day list after them; each fill ends by showing the selection, which
 * sets default values when no row is selected. Insert and change both build a new record from the
 * fields, and change then removes the old one. List rows hold plain record addresses, so a
 * selected row is checked against the book before its record is used. Whether the repeat panel is
 * open decides between a one-time and a recurring record.
 */
#include "dialogs/appedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/gui_text.h"
#include "datetime/check.h"
#include "datetime/clock.h"
#include "datetime/nls.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "platform/dialog_units.h"
#include "platform/help_window.h"
#include "platform/message_box.h"

namespace {

// Size of the whole dialog in dialog units.
constexpr int dialog_width = 201;
constexpr int dialog_height = 225;
// The marker of the corner of the dialog without its repeat panel.
constexpr int marker_x = 200;
constexpr int marker_y = 197;
// Height given to the drop-down lists: that of the edit fields beside them.
constexpr int combo_height = 12;
// Notice leads are shortened in steps of five minutes.
constexpr std::int32_t lead_step = 300;
// A row of the day list: its appointment, the appointment's serial number
// and the occurrence time.
constexpr int role_app = Qt::UserRole;
constexpr int role_serial = Qt::UserRole + 1;
constexpr int role_when = Qt::UserRole + 2;
// Dynamic property that carries a control's number; the constructor sets it and control() searches
// for it.
constexpr const char* id_property = "control_id";

// A group box whose mnemonic moves the focus to the first control inside it.
class group_box_c : public QGroupBox {
public:
    group_box_c(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}
    // Not owned. While it is null the box handles its mnemonic in the standard way.
    QWidget* buddy = nullptr;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Shortcut && buddy) {
            buddy->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return QGroupBox::event(e);
    }
};

// This toolkit's check marks take more room than the sizes allow for:
// a check box or radio button is widened to show its whole text, but never
// up to `right`, where it would count as part of the repeat panel.
void fit_width(QWidget* w, int right)
{
    // The right edge ends at most at right - 1, which is below the bound show_repeat_panel() tests
    // against, so widening cannot move a control into the repeat panel.
    const int wanted = std::min(w->sizeHint().width(), right - w->x() - 1);
    if (w->width() < wanted)
        w->resize(wanted, w->height());
}

QString two_digits(int v)
{
    // Pads but never cuts: 5 gives "05" and 125 gives "125".
    return QString::asprintf("%02d", v);
}

// Where comments keep CR LF, the edit control shows a plain line break.
QString comments_for_field(const std::string& stored)
{
    QString text = from_model_text(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The inverse of comments_for_field(): each line feed gets a carriage return before it, so "a\nb"
// grows from 3 to 4 bytes. The 16 spare bytes merely save reallocations for short texts.
std::string comments_for_model(const QString& shown)
{
    std::string bytes = to_model_text(shown);
    std::string stored;
    stored.reserve(bytes.size() + 16);
    for (char c : bytes) {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return stored;
}

// Bytes the shown comments take once stored.
std::size_t stored_comments_size(const QString& shown)
{
    // A line break is one byte in the field and two when stored, hence the second count. This sum
    // has to stay in step with what comments_for_model() adds.
    return static_cast<std::size_t>(shown.toUtf8().size()) + static_cast<std::size_t>(shown.count(QLatin1Char('\n')));
}

void select_data(QComboBox* combo, int value)
{
    // findData() gives -1 for a value not in the list, which leaves the list without a selection.
    // Code that reads the list therefore tests currentIndex() before it uses the data.
    combo->setCurrentIndex(combo->findData(value));
}

// Checks the button of `id`; for a value that no button stands for (a
// damaged file) none is checked.
void check_button(QButtonGroup* group, int id)
{
    if (QAbstractButton* b = group->button(id)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // all are cleared. checkedId() is -1 afterwards, which build_from_fields() takes as a sign to
    // keep the old record's value.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The day list

appedit_applist_c::appedit_applist_c(appedit_dialog_c* dialog, QWidget* parent)
    : QListWidget(parent), dialog_(dialog)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are sorted by their text, which starts with a two-digit hour, so "09:05" comes before
    // "10:30". A row's position thus need not match the order of insertion, and the record data
    // travels with the item instead.
    setSortingEnabled(true);
}

void appedit_applist_c::add_row(const QString& text, const app_pair_c& pair, std::uint64_t serial)
{
    auto* item = new QListWidgetItem(text);
    // The address is stored as a number and owns nothing. It may outlive its record, and a new
    // record may even get the same address; the serial number stored next to it tells the two
    // apart.
    item->setData(role_app, QVariant::fromValue(reinterpret_cast<quintptr>(pair.app)));
    item->setData(role_serial, QVariant::fromValue(static_cast<qulonglong>(serial)));
    item->setData(role_when, QVariant::fromValue(static_cast<qlonglong>(pair.when)));
    addItem(item);
}

app_pair_c appedit_applist_c::row_pair(int row) const
{
    const QListWidgetItem* it = item(row);
    if (!it)
        return {};
    return {reinterpret_cast<app_base_c*>(it->data(role_app).value<quintptr>()),
            static_cast<std::time_t>(it->data(role_when).toLongLong())};
}

std::uint64_t appedit_applist_c::row_serial(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(role_serial).toULongLong() : 0;
}

int appedit_applist_c::selected_row() const
{
    // Asks for the selected rows and not for the current row, since a list can have a current row
    // that is not selected. The result is -1 when nothing is selected.
    const QList<QListWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : row(items.front());
}

void appedit_applist_c::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first so that the selection is up to date when the dialog reads it. The
    // dialog may refill this list during the call, so no item may be kept across it.
    QListWidget::mouseReleaseEvent(event);
    dialog_->show_selection();
}

void appedit_applist_c::keyReleaseEvent(QKeyEvent* event)
{
    QListWidget::keyReleaseEvent(event);
    dialog_->show_selection();
}

// ---------------------------------------------------------------------------
// The dialog and its controls

appedit_dialog_c::appedit_dialog_c(QWidget* parent, std::time_t date) : QDialog(parent), date_(date)
{
    setObjectName(QStringLiteral("appedit_dialog"));
    const dialog_units_c du(font());

    const auto tag = [](QWidget* w, int id, const char* name) {
        w->setProperty(id_property, id);
        w->setObjectName(QString::fromLatin1(name));
    };
    // A label with a buddy passes its mnemonic's focus to that control, so the control has to be
    // created before its label.
    const auto label = [this, &du](const char* text, int x, int y, int w, int h, QWidget* buddy = nullptr) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setGeometry(du.rect(x, y, w, h));
        if (buddy)
            l->setBuddy(buddy);
        return l;
    };
    const auto edit = [this, &du, &tag](int id, const char* name, const char* text, int x, int y, int w,
                                        bool right) {
        auto* e = new QLineEdit(QString::fromLatin1(text), this);
        tag(e, id, name);
        e->setGeometry(du.rect(x, y, w, 12));
        if (right)
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    };
    const auto combo = [this, &du, &tag](int id, const char* name, int x, int y, int w) {
        auto* c = new QComboBox(this);
        tag(c, id, name);
        c->setGeometry(du.rect(x, y, w, combo_height));
        return c;
    };
    const auto group = [this, &du, &tag](int id, const char* name, const char* text, int x, int y, int w, int h) {
        auto* g = new group_box_c(QString::fromLatin1(text), this);
        tag(g, id, name);
        g->setGeometry(du.rect(x, y, w, h));
        return g;
    };
    const auto radio = [this, &du, &tag](QButtonGroup* set, int value, int id, const char* name, const char* text,
                                         int x, int y, int w, int h) {
        auto* r = new QRadioButton(QString::fromLatin1(text), this);
        tag(r, id, name);
        r->setGeometry(du.rect(x, y, w, h));
        fit_width(r, du.x(marker_x));
        // The button's id in the group is the model's own value, so checkedId() can be stored as
        // priority or status without translation.
        set->addButton(r, value);
        return r;
    };
    const auto button = [this, &du, &tag](int id, const char* name, const char* text, int x, int y, int w) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        tag(b, id, name);
        b->setGeometry(du.rect(x, y, w, 14));
        return b;
    };

    // In the order of the fields, which is also the order of the Tab key.
    day_list_ = new appedit_applist_c(this, this);
    tag(day_list_, id_day_list, "day_list");
    day_list_->setGeometry(du.rect(5, 9, 144, 42));

    day_ = edit(id_day, "day_field", "", 24, 54, 13, true);
    label("&Date", 4, 56, 16, 8, day_);
    month_ = combo(id_month, "month_list", 38, 54, 50);
    hour_ = edit(id_hour, "hour_field", "12", 120, 54, 13, true);
    label("&Time", 98, 56, 19, 8, hour_);
    label(":", 133, 56, 2, 8);
    minute_ = edit(id_minute, "minute_field", "00", 136, 54, 13, false);

    duration_hours_ = edit(id_duration_hours, "duration_hours", "0", 36, 76, 13, true);
    label("D&uration", 4, 78, 29, 8, duration_hours_);
    label("H", 40, 68, 8, 7);
    label("M", 56, 68, 8, 7);
    label(":", 50, 78, 2, 8);
    duration_minutes_ = edit(id_duration_minutes, "duration_minutes", "30", 53, 76, 13, false);

    group(id_notice_group, "notice_group", "Notice", 72, 68, 77, 25);
    alarm_ = new QCheckBox(QStringLiteral("&Alarm"), this);
    tag(alarm_, id_alarm, "alarm_check");
    alarm_->setGeometry(du.rect(79, 78, 31, 12));
    fit_width(alarm_, du.x(marker_x));
    // The box is for display: it is checked unless the priority is low. It follows clicks on the
    // priority buttons and the record shown, and build_from_fields() does not read it.
    alarm_->setEnabled(false);
    notice_hours_ = edit(id_notice_hours, "notice_hours", "0", 113, 78, 13, true);
    label(":", 127, 80, 3, 8);
    notice_minutes_ = edit(id_notice_minutes, "notice_minutes", "30", 130, 78, 13, false);

    group(id_priority_group, "priority_group", "Priority", 4, 92, 133, 25);
    priority_ = new QButtonGroup(this);
    radio(priority_, PRIORITY_HIGH, id_high, "high_radio", "Hi&gh", 17, 103, 29, 13);
    radio(priority_, PRIORITY_MEDIUM, id_medium, "medium_radio", "&Medium", 55, 103, 35, 12);
    radio(priority_, PRIORITY_LOW, id_low, "low_radio", "Lo&w", 100, 103, 25, 12);

    summary_ = edit(id_summary, "summary_field", "", 4, 128, 192, false);
    summary_->setValidator(new utf8_length_validator_c(model_text_max, summary_));
    label("&Summary", 4, 119, 32, 8, summary_);
    comments_ = new QPlainTextEdit(this);
    tag(comments_, id_comments, "comments_field");
    comments_->setGeometry(du.rect(4, 150, 192, 21));
    comments_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    comments_->setTabChangesFocus(true);
    label("Comme&nts", 4, 141, 60, 8, comments_);

    group(id_status_group, "status_group", "Status", 4, 172, 192, 23);
    status_ = new QButtonGroup(this);
    radio(status_, STATUS_OPEN, id_open, "open_radio", "O&pen", 9, 181, 32, 12);
    radio(status_, STATUS_CLOSED, id_completed, "completed_radio", "Completed", 44, 181, 48, 12);
    radio(status_, STATUS_IN_PROGRESS, id_in_progress, "in_progress_radio", "In Prog&ress", 95, 181, 51, 12);
    radio(status_, STATUS_CANCELLED, id_cancelled, "cancelled_radio", "Cance&lled", 148, 181, 45, 12);

    // The controls inside this box and the next are children of the dialog, not of the box.
    // show_repeat_panel() relies on that, as it walks the dialog's direct children and compares
    // positions in the dialog's coordinates.
    group_box_c* every = group(id_every_group, "every_group", "E&very", 4, 196, 76, 25);
    every_count_ = edit(id_every_count, "every_count", "", 9, 207, 13, true);
    every->buddy = every_count_;
    every_unit_ = combo(id_every_unit, "every_unit", 25, 207, 50);
    group_box_c* for_group = group(id_for_group, "for_group", "&For", 85, 196, 81, 25);
    for_count_ = edit(id_for_count, "for_count", "", 90, 207, 18, true);
    for_group->buddy = for_count_;
    for_unit_ = combo(id_for_unit, "for_unit", 111, 207, 50);

    insert_ = button(id_insert, "insert_button", "&Insert", 156, 7, 40);
    insert_->setDefault(true);
    change_ = button(id_change, "change_button", "&Change", 156, 25, 40);
    delete_ = button(id_delete, "delete_button", "D&elete", 156, 43, 40);
    done_ = button(id_done, "done_button", "D&one", 156, 62, 40);
    help_ = button(id_help, "help_button", "&Help", 156, 81, 40);
    repeat_ = button(id_repeat, "repeat_button", "&Repeat >>", 146, 100, 50);

    // Marks the lower right corner of the dialog without the repeat panel.
    marker_ = new QLabel(this);
    tag(marker_, id_marker, "marker");
    marker_->setGeometry(du.rect(marker_x, marker_y, 1, 1));
    // Although hidden, the label stays in use: its geometry divides the dialog from the repeat
    // panel and its text keeps the full size while the panel is closed.
    marker_->hide();

    setFixedSize(du.size(dialog_width, dialog_height));

    connect(insert_, &QPushButton::clicked, this, &appedit_dialog_c::cm_insert);
    connect(change_, &QPushButton::clicked, this, &appedit_dialog_c::cm_change);
    connect(delete_, &QPushButton::clicked, this, &appedit_dialog_c::cm_delete);
    connect(done_, &QPushButton::clicked, this, &appedit_dialog_c::close_window);
    connect(help_, &QPushButton::clicked, this, &appedit_dialog_c::cm_help);
    connect(repeat_, &QPushButton::clicked, this, &appedit_dialog_c::cm_repeat);
    // activated is sent for choices made by the user, not for changes by select_data();
    // show_selection() therefore sets the second unit list itself.
    connect(every_unit_, &QComboBox::activated, this, &appedit_dialog_c::every_unit_picked);
    connect(comments_, &QPlainTextEdit::textChanged, this, &appedit_dialog_c::limit_comments);
    connect(comments_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!limiting_)
            comments_cursor_ = comments_->textCursor().position();
    });
    // idClicked is not sent when code checks a button, so show_selection() sets the alarm box
    // separately.
    connect(priority_, &QButtonGroup::idClicked, this,
            [this](int id) { alarm_->setChecked(id != PRIORITY_LOW); });
}

appedit_dialog_c::~appedit_dialog_c() = default;

// Searches direct children alone and returns the first match, or nullptr. A child without the
// property counts as number 0.
QWidget* appedit_dialog_c::control(int id) const
{
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(id_property).toInt() == id)
            return w;
    }
    return nullptr;
}

int appedit_dialog_c::field_number(const QString& text)
{
    // Reads the first two characters at most, and text without a leading number gives 0: "7" gives
    // 7, "123" gives 12, "" gives 0. A leading blank, as left by the "%2d" format of the repeat
    // counts, is skipped.
    return std::atoi(text.left(2).toUtf8().constData());
}

int appedit_dialog_c::field(int id) const
{
    auto* e = qobject_cast<QLineEdit*>(control(id));
    return e ? field_number(e->text()) : 0;
}

void appedit_dialog_c::set_priority(int priority)
{
    check_button(priority_, priority);
}

void appedit_dialog_c::set_status(int status)
{
    check_button(status_, status);
}

// Replaces the comments from code. The flag keeps limit_comments() and the cursor handler quiet
// meanwhile; the text and cursor are then recorded as the state that a refused edit returns to.
// The text is read back from the control so that both sides have the same form.
void appedit_dialog_c::set_comments_text(const QString& text)
{
    limiting_ = true;
    comments_->setPlainText(text);
    limiting_ = false;
    comments_text_ = comments_->toPlainText();
    comments_cursor_ = comments_->textCursor().position();
}

// Runs after each change of the comments. Text that fits becomes the new fallback; text that is
// too long in its stored form is replaced by the previous fallback.
void appedit_dialog_c::limit_comments()
{
    if (limiting_)
        return;
    const QString text = comments_->toPlainText();
    if (stored_comments_size(text) <= static_cast<std::size_t>(model_text_max)) {
        comments_text_ = text;
        comments_cursor_ = comments_->textCursor().position();
        return;
    }
    // Refused as a whole, like a typed summary that would not fit.
    limiting_ = true;
    // setPlainText() triggers textChanged again and moves the cursor. Without the flag this method
    // would call itself and the remembered cursor position would be lost before it is restored.
    comments_->setPlainText(comments_text_);
    QTextCursor cursor = comments_->textCursor();
    // The remembered position is limited to the length of the restored text, because a position
    // behind its end cannot be set.
    cursor.setPosition(std::min(comments_cursor_, static_cast<int>(comments_text_.size())));
    comments_->setTextCursor(cursor);
    limiting_ = false;
}

// ---------------------------------------------------------------------------
// Opening and closing

void appedit_dialog_c::setup_window()
{
    setWindowTitle(QStringLiteral(DRAVIX_PRODUCT_NAME ": Appointment Editor"));

    // close_window() empties this list, so it is filled anew at each opening. That has to happen
    // before fill_day_list(), which looks up the month among these entries.
    month_->clear();
    for (int m = 0; m < 12; ++m)
        month_->addItem(QString::fromLatin1(month_name(m)), m);

    // Both lists get the same units in the same order, which lets every_unit_picked() pass on a
    // bare index.
    for (QComboBox* units : {every_unit_, for_unit_}) {
        units->clear();
        for (int u = UNIT_MINUTE; u <= UNIT_YEAR; ++u)
            units->addItem(QString::fromLatin1(app_repeat_c::unit_name(u)) + QStringLiteral("(s)"), u);
        select_data(units, UNIT_YEAR);
    }
    // It follows the Every unit and is never picked by itself.
    for_unit_->setEnabled(false);

    shown_ = nullptr;
    show_repeat_panel(false);
}

// Does nothing while the dialog is already open, so a second call neither refills the list nor
// discards typed text.
void appedit_dialog_c::open_window()
{
    if (is_open())
        return;
    setup_window();
    fill_day_list();
    show();
    raise();
    activateWindow();
}

// Drops the book and the shown record along with the list. Without a book the day list stays empty
// and build_from_fields() returns nullptr.
void appedit_dialog_c::close_window()
{
    month_->clear();
    day_list_->clear();
    shown_ = nullptr;
    book_ = nullptr;
    // The base class is named explicitly: the dialog's own reject() calls this method, and a plain
    // call would recurse without end.
    QDialog::reject();
}

// Qt also comes here for the Escape key, which so gets the same clean-up as the Done button.
void appedit_dialog_c::reject()
{
    close_window();
}

// ---------------------------------------------------------------------------
// The day list and the fields

void appedit_dialog_c::fill_day_list()
{
    const std::tm d = local_fields(date_);
    day_->setText(two_digits(d.tm_mday));
    select_data(month_, d.tm_mon);

    // Clearing the rows also ends the selection, and shown_ must go with them because its record
    // may already have been destroyed.
    day_list_->clear();
    shown_ = nullptr;

    if (book_) {
        // The editor date's local calendar day, also on the days the clocks change.
        std::tm noon = d;
        noon.tm_hour = 12;
        noon.tm_min = 0;
        noon.tm_sec = 0;
        // Lets mktime decide whether daylight saving time applies at noon, which can differ from
        // the flag copied from the editor date.
        noon.tm_isdst = -1;
        const std::time_t mid = std::mktime(&noon);
        const std::time_t first = local_day_start(mid);
        // The last second is one before the next day's start, not first + 86399, so a day of 23 or
        // 25 hours is covered exactly.
        const std::time_t last = local_day_start(add_local_days(mid, 1)) - 1;

        // The search is reset, then continued from the time of the previous hit until nothing is
        // found or the hit lies after the day. A record found at several times gets a row for
        // each.
        book_->reset_search();
        std::time_t when = 0;
        for (app_base_c* app = book_->find_next(first, when, false); app && when <= last;
             app = book_->find_next(when, when, false)) {
            const std::tm t = local_fields(when);
            const QString text = QString::asprintf("%.2d:%02d - ", t.tm_hour, t.tm_min) + from_model_text(app->summary());
            day_list_->add_row(text, {app, when}, app->serial());
        }
    }

    // No row is selected after a refill, so this puts the default values into the fields.
    show_selection();
}

bool appedit_dialog_c::is_in_book(const app_base_c* app) const
{
    return book_ && app && book_->holds_record(app);
}

// Returns the record of the selected row, or nullptr with selected set to false if there is none
// or it no longer exists. In the latter case the list is refilled, which calls show_selection()
// and through it this method again; that inner call finds no selection and ends the recursion.
app_base_c* appedit_dialog_c::selected_appointment(bool& selected)
{
    const int row = day_list_->selected_row();
    selected = row >= 0;
    if (!selected)
        return nullptr;
    // This address may be stale. is_in_book() has to come before serial() in the test below, since
    // the record may be read only once the book is known to hold it.
    app_base_c* app = day_list_->row_pair(row).app;
    // Another command may have destroyed it since the list was filled.
    if (!is_in_book(app) || app->serial() != day_list_->row_serial(row)) {
        fill_day_list();
        selected = false;
        return nullptr;
    }
    return app;
}

// Copies the selected record into the fields, or sets defaults for a new one: 12:00, one hour
// long, notice 30 minutes ahead. The day and month are left alone in the default case, having been
// set by fill_day_list().
void appedit_dialog_c::show_selection()
{
    bool selected = false;
    const app_base_c* app = selected_appointment(selected);
    if (!app) {
        insert_->setEnabled(true);
        change_->setEnabled(true);
        delete_->setEnabled(true);
        hour_->setText(QStringLiteral("12"));
        minute_->setText(QStringLiteral("00"));
        duration_hours_->setText(QStringLiteral("01"));
        duration_minutes_->setText(QStringLiteral("00"));
        alarm_->setChecked(true);
        notice_hours_->setText(QStringLiteral("00"));
        notice_minutes_->setText(QStringLiteral("30"));
        summary_->clear();
        set_comments_text(QString());
        set_priority(PRIORITY_MEDIUM);
        set_status(STATUS_OPEN);
        if (panel_shown_) {
            show_repeat_panel(false);
            repeat_->setEnabled(true);
        }
        every_count_->setText(QStringLiteral("1"));
        for_count_->clear();
        shown_ = nullptr;
        return;
    }
    // A second click on the row shown keeps what the user typed.
    if (app == shown_)
        return;

    // Insert stays available for a read-only record, as it builds a separate one from the fields.
    const bool editable = !app->is_readonly();
    change_->setEnabled(editable);
    delete_->setEnabled(editable);

    // This is the record's start, not the time of the selected row. For a series the day and month
    // can therefore differ from those of the list.
    const std::tm s = local_fields(app->start());
    day_->setText(two_digits(s.tm_mday));
    select_data(month_, s.tm_mon);
    hour_->setText(two_digits(s.tm_hour));
    minute_->setText(two_digits(s.tm_min));
    // Seconds are split into hours and minutes: 5400 gives 1 and (5400 % 3600) / 60 = 30, shown as
    // "01" and "30". Seconds below a full minute are not shown.
    duration_hours_->setText(two_digits(app->duration() / 3600));
    duration_minutes_->setText(two_digits((app->duration() % 3600) / 60));
    notice_hours_->setText(two_digits(app->notice_lead() / 3600));
    notice_minutes_->setText(two_digits((app->notice_lead() % 3600) / 60));
    alarm_->setChecked(app->priority() != PRIORITY_LOW);
    // Texts of older calendars may grow beyond the bound in UTF-8: shown as
    // they would be stored, so the fields stay editable.
    summary_->setText(QString::fromUtf8(cut_text(to_model_text(from_model_text(app->summary())))));
    // The text is cut in its stored form, where a line break takes two bytes, and then turned back
    // for display. That way it starts within the bound limit_comments() applies.
    set_comments_text(comments_for_field(cut_text(comments_for_model(comments_for_field(app->comments())))));
    set_priority(app->priority());
    set_status(app->status());

    const bool recurring = app->is_recurring();
    show_repeat_panel(recurring);
    repeat_->setEnabled(!recurring);
    if (recurring) {
        const auto* rep = static_cast<const app_repeat_c*>(app);
        every_count_->setText(QString::asprintf("%2d", int{rep->count()}));
        select_data(every_unit_, rep->unit());
        int n = 0;
        int u = 0;
        rep->get_for(n, u);
        // An unlimited series is shown as a blank field, which build_from_fields() turns back into
        // a series without a count.
        if (n == FOR_EVER_COUNT)
            for_count_->clear();
        else
            for_count_->setText(QString::asprintf("%2d", n));
        select_data(for_unit_, u);
    }
    // Set last, once the fields are filled: from here on the record counts as shown, and a further
    // click on its row leaves typed values alone. The year is kept because no field shows it.
    shown_ = app;
    shown_year_ = s.tm_year;
}

// Opens or closes the lower part of the dialog by hiding its controls and changing the fixed size.
// A control belongs to that part unless it ends both left of and above the marker's lower right
// corner.
void appedit_dialog_c::show_repeat_panel(bool shown)
{
    const QRect mark = marker_->geometry();
    const int mark_right = mark.x() + mark.width();
    const int mark_bottom = mark.y() + mark.height();

    // Saves the full size before shrinking, for example as "00402 00450". The test of panel_shown_
    // keeps a repeated close from overwriting it with the small size.
    if (!shown && panel_shown_)
        marker_->setText(QString::asprintf("%05u %05u", static_cast<unsigned>(width()), static_cast<unsigned>(height())));

    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows such as message boxes have positions of their own and are not part of the
        // layout.
        if (!w || w == marker_ || w->isWindow())
            continue;
        // In dialog units the marker ends at 201 and 198. The status box ends at 172 + 23 = 195
        // and stays, while the Every box ends at 196 + 25 = 221 and belongs to the panel.
        const QRect g = w->geometry();
        if (g.x() + g.width() < mark_right && g.y() + g.height() < mark_bottom)
            continue;
        w->setEnabled(shown && w != for_unit_);
        w->setVisible(shown);
    }
    marker_->hide();

    if (shown) {
        // If no size has been saved yet, the text does not split into two numbers and the size
        // computed from dialog units is used.
        const QStringList full = marker_->text().split(QLatin1Char(' '));
        const dialog_units_c du(font());
        QSize size = du.size(dialog_width, dialog_height);
        if (full.size() == 2 && full[0].toInt() > 0 && full[1].toInt() > 0)
            size = QSize(full[0].toInt(), full[1].toInt());
        setFixedSize(size);
    } else {
        setFixedSize(mark_right, mark_bottom);
    }
    panel_shown_ = shown;
}

void appedit_dialog_c::every_unit_picked(int index)
{
    for_unit_->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------
// Building an appointment from the fields

app_base_c* appedit_dialog_c::build_from_fields(const app_base_c* old)
{
    // Returns the new record, which the book then owns, or nullptr with nothing added. old is the
    // record being replaced, or nullptr for an insertion; it is read for fallback values and never
    // altered here.
    if (!book_)
        return nullptr;
    const bool recurring = panel_shown_;
    std::unique_ptr<app_base_c> made;
    try {
        if (recurring)
            made = std::make_unique<app_repeat_c>(false);
        else
            made = std::make_unique<app_1time_c>(false);
    } catch (const std::bad_alloc&) {
        message_box(this, QStringLiteral("Out of memory!"), mb_icon::warning, mb_buttons::ok);
        return nullptr;
    }

    // No year field: the year is the editor date's, or that of the shown
    // appointment's start (a series begun in an earlier year must not move).
    const std::tm d = local_fields(date_);
    std::tm f = d;
    if (shown_)
        f.tm_year = shown_year_;
    // Values out of range are carried over by mktime instead of being refused: day 31 in April
    // becomes 1 May, and an empty day counts as 0, the last day of the month before. mktime also
    // writes the result back to f, so the year test below sees the final year.
    f.tm_mday = field(id_day);
    f.tm_mon = month_->currentIndex() >= 0 ? month_->currentData().toInt() : d.tm_mon;
    f.tm_hour = field(id_hour);
    f.tm_min = field(id_minute);
    f.tm_sec = 0;
    f.tm_isdst = -1;
    const std::time_t start = std::mktime(&f);
    // A calendar file holds 1970 to 2037 only.
    if (start < 0 || start > FOREVER || f.tm_year + 1900 > LAST_YEAR) {
        message_box(this, QStringLiteral("Illegal date or time."), mb_icon::warning, mb_buttons::ok);
        return nullptr;
    }
    made->set_start(start);
    // The editor moves to the day of the new start, so the refill after the command lists the day
    // that holds the record.
    const std::tm s = local_fields(start);
    if (s.tm_mday != d.tm_mday || s.tm_mon != d.tm_mon)
        date_ = start;

    made->set_duration(field(id_duration_hours) * 3600 + field(id_duration_minutes) * 60);
    made->set_notice_lead(field(id_notice_hours) * 3600 + field(id_notice_minutes) * 60);

    const QString summary = summary_->text();
    if (summary.isEmpty() && message_box(this, QStringLiteral("No summary. Do you really want to insert?."),
                                         mb_icon::warning, mb_buttons::yes_no) != mb_answer::yes)
        return nullptr;
    made->set_summary(cut_text(to_model_text(summary)));
    made->set_comments(cut_text(comments_for_model(comments_->toPlainText())));

    // checkedId() is -1 when no button is checked. The old record's value is then kept, even one
    // that no button stands for; a new record gets medium priority and open status.
    const int priority = priority_->checkedId();
    const int status = status_->checkedId();
    made->set_priority(static_cast<std::int16_t>(priority >= 0 ? priority : old ? old->priority() : int{PRIORITY_MEDIUM}));
    made->set_status(static_cast<std::int16_t>(status >= 0 ? status : old ? old->status() : int{STATUS_OPEN}));

    // Asks about a new record that is not open, and about a changed one whose status was left as
    // it was. A status the user has just altered is taken without asking.
    if (made->status() != STATUS_OPEN && (!old || old->status() == made->status()) &&
        message_box(this, QStringLiteral("Shouldn't this be an open task?"), mb_icon::question,
                    mb_buttons::yes_no) == mb_answer::yes)
        made->set_status(STATUS_OPEN);

    if (recurring) {
        auto* rep = static_cast<app_repeat_c*>(made.get());
        // A count below 1 would make a series without a single occurrence.
        const int count = every_count_->text().isEmpty() ? 1 : field(id_every_count);
        rep->set_count(static_cast<std::int16_t>(count >= 1 ? count : 1));
        rep->set_unit(static_cast<std::int16_t>(every_unit_->currentIndex() >= 0 ? every_unit_->currentData().toInt()
                                                                                 : int{UNIT_YEAR}));
        // Blank and values below 1 both lead to set_until(0) in place of a count.
        const int for_count = for_count_->text().isEmpty() ? 0 : field(id_for_count);
        if (for_count >= 1)
            rep->set_for(for_count, for_unit_->currentIndex() >= 0 ? for_unit_->currentData().toInt() : rep->unit());
        else
            rep->set_until(0);
        // Ownership passes to the book, and rep keeps pointing to the record there. Returning here
        // means the shortening of the notice below applies to one-time appointments alone.
        book_->repeating.add(std::unique_ptr<app_repeat_c>(static_cast<app_repeat_c*>(made.release())));
        return rep;
    }

    auto* one = static_cast<app_1time_c*>(made.release());
    book_->onetime.add(std::unique_ptr<app_1time_c>(one));
    // A notice that would lie in the past is never given: bring it forward.
    const std::time_t present = now();
    // Takes 300 seconds off until the notice lies in the future or the lead is 0, where the loop
    // must end. A lead of 400 becomes 100 and then 0, as a remainder of one step or less is
    // dropped whole.
    while (one->notice_lead() != 0) {
        const std::time_t notice = one->next_time(book_->last_notified, true);
        if (notice != 0 && notice > present)
            break;
        one->set_notice_lead(one->notice_lead() > lead_step ? one->notice_lead() - lead_step : 0);
    }
    return one;
}

// Destroys the record, so the caller's pointer is invalid afterwards; it must point to a living
// record on entry. is_recurring() selects both the cast and the collection, since the book keeps
// the two kinds apart.
void appedit_dialog_c::remove_from_book(app_base_c* app)
{
    DVX_ASSERT(!app->is_readonly ());
    // The record taken out dies here.
    if (app->is_recurring()) {
        auto* rep = static_cast<app_repeat_c*>(app);
        if (book_->repeating.holds(rep))
            book_->repeating.remove(rep);
    } else {
        auto* one = static_cast<app_1time_c*>(app);
        if (book_->onetime.holds(one))
            book_->onetime.remove(one);
    }
}

// The refill comes first: it drops rows and the shown_ pointer that may refer to a destroyed
// record before the callback runs. An empty callback is allowed.
void appedit_dialog_c::after_change()
{
    fill_day_list();
    update();
    if (notify_)
        notify_();
}

// ---------------------------------------------------------------------------
// Commands

void appedit_dialog_c::cm_insert()
{
    build_from_fields(nullptr);
    after_change();
}

// A change replaces the record instead of editing it. The new one is built first, because it may
// take the priority and status from the old one and because a refusal must leave the old one in
// the book.
void appedit_dialog_c::cm_change()
{
    bool selected = false;
    app_base_c* app = selected_appointment(selected);
    if (!app) {
        message_box(this, QStringLiteral("You need to select an appointment."), mb_icon::warning, mb_buttons::ok);
        return;
    }
    // Holds because show_selection() disables the button for read-only records.
    DVX_ASSERT(!app->is_readonly ());
    // Refused or stopped: the appointment stays as it was.
    if (build_from_fields(app))
        remove_from_book(app);
    after_change();
}

// Removes the whole record: for a series that means all its occurrences, not just the one in the
// selected row.
void appedit_dialog_c::cm_delete()
{
    bool selected = false;
    app_base_c* app = selected_appointment(selected);
    if (!app) {
        message_box(this, QStringLiteral("You need to select an appointment."), mb_icon::warning, mb_buttons::ok);
        return;
    }
    remove_from_book(app);
    after_change();
}

// With the panel open the next insertion or change makes a series. The button stays disabled until
// show_selection() fills the fields for no selection or for a one-time appointment.
void appedit_dialog_c::cm_repeat()
{
    repeat_->setEnabled(false);
    show_repeat_panel(true);
}

void appedit_dialog_c::cm_help()
{
    show_help_context(help_appointment_editor);
}
