/*
 * Runs the appointment dialog: it builds its widgets from a table of control descriptions, lists
 * one day's occurrences and turns the fields into records of the calendar book. A selected row
 * leads by its serial number to a record, which write_fields puts into the widgets; the commands
 * take them back through read_fields and record_from_fields. The constructor must make, bind and
 * connect the controls in that order, as binding looks up finished widgets and connecting uses the
 * bound pointers. Questions to the user run an event loop, so the series commands carry serial
 * numbers across them and look the records up again.
 */
#include "dialogs/appointment_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <algorithm>
#include <vector>

#include "platform/gui_text.h"
#include "datetime/check.h"
#include "datetime/clock.h"
#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "platform/dialog_units.h"
#include "platform/help_window.h"
#include "platform/message_box.h"

namespace {

// Height of a closed drop-down list: that of the edit fields beside it.
constexpr int combo_height = 12;
// A row of the day list: its appointment's serial number and the
// occurrence time.
constexpr int role_serial = Qt::UserRole;
constexpr int role_when = Qt::UserRole + 1;
// Dynamic properties tie a widget to its table entry: control() finds it by the id, and
// update_shown_controls passes over children that have none.
constexpr const char* id_property = "control_id";
constexpr const char* shows_property = "control_shows";
// A row of the choice of a month or year series.
constexpr int role_nth = Qt::UserRole;
// The same role numbers as those of the day list. They sit on the items of a combo box, so the two
// uses do not meet.
constexpr int role_weekday = Qt::UserRole + 1;
constexpr int week_days = 7;

// A group box whose mnemonic moves the focus to the first control inside it.
class group_box_c : public QGroupBox {
public:
    group_box_c(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}
    QWidget* buddy = nullptr;

protected:
    bool event(QEvent* e) override
    {
        // The title's mnemonic arrives as a Shortcut event. With a buddy it ends here; without one
        // the base class handles it as usual.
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
    // The -1 keeps the right edge short of `right`: at x 200 with `right` at 300, a wanted width
    // of 130 is cut to 99, and the control ends at 299. For a control that lies beyond `right` the
    // limit is negative, so it keeps its size.
    const int wanted = std::min(w->sizeHint().width(), right - w->x() - 1);
    if (w->width() < wanted)
        w->resize(wanted, w->height());
}

bool is_always_disabled(const QWidget* w)
{
    // A widget whose id has no table entry counts as one that may be enabled.
    const editor_control_t* c = editor_control(w->property(id_property).toInt());
    return c && c->always_disabled;
}

// Bytes the shown comments take once stored.
std::size_t stored_comments_size(const QString& shown)
{
    // A line break counts twice, as it takes two bytes in the stored text. Two lines "ab" and "cd"
    // are 5 bytes of UTF-8 with 1 line break, so 6.
    return static_cast<std::size_t>(shown.toUtf8().size()) + static_cast<std::size_t>(shown.count(QLatin1Char('\n')));
}

void select_data(QComboBox* combo, int value)
{
    // findData gives -1 for a value that no row carries, and index -1 leaves the list without a
    // selection, which selected_data then reports as -1.
    combo->setCurrentIndex(combo->findData(value));
}

// The data of the selected row, -1 for none.
int selected_data(const QComboBox* combo)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
}

QString text_of(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The GUI's reading of stored bytes: UTF-8, or Windows-1252 for texts of
// older calendars.
std::string stored_text_as_utf8(const std::string& stored)
{
    // Through QString and back, so that text_of, which expects UTF-8, can show the result.
    return to_model_text(from_model_text(stored));
}

const QString& refusal_text(editor_refusal refusal)
{
    static const QString out_of_memory = QStringLiteral("Out of memory!");
    static const QString illegal_start = QStringLiteral("Illegal date or time.");
    // Any refusal but out_of_memory gets the date text. ask_and_build calls this only once
    // something was refused, so `none` does not get here.
    return refusal == editor_refusal::out_of_memory ? out_of_memory : illegal_start;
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
    // the buttons are cleared. checkedId() then gives -1, which read_fields passes on.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The day list

editor_day_list_c::editor_day_list_c(appointment_editor_c* dialog, QWidget* parent)
    : QListWidget(parent), dialog_(dialog)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are sorted in as they are added, so a row's number can change while the list is filled.
    // Look a row up by its key afterwards, as show_occurrence does.
    setSortingEnabled(true);
}

namespace {

// Rows sort by their text, all-day ones first.
class day_row_c : public QListWidgetItem {
public:
    day_row_c(const QString& text, bool first) : QListWidgetItem(text), first_(first) {}
    bool operator<(const QListWidgetItem& other) const override
    {
        // The cast relies on the items of this list being made by add_row, as day_row_c.
        const bool other_first = static_cast<const day_row_c&>(other).first_;
        if (first_ != other_first)
            return first_;
        // Timed rows begin with a zero-padded time, so the order of the texts is the order of the
        // times: "09:30 - " comes before "10:00 - ". At the same time the summaries decide.
        return QListWidgetItem::operator<(other);
    }

private:
    bool first_;
};

}  // namespace

void editor_day_list_c::add_row(const QString& text, const occurrence_key_t& pair, bool first)
{
    // The list owns the item once it is added and deletes it in clear(). Serial and time are
    // stored as 64-bit integers, so neither is narrowed on its way through QVariant.
    auto* item = new day_row_c(text, first);
    item->setData(role_serial, QVariant::fromValue(static_cast<qulonglong>(pair.serial)));
    item->setData(role_when, QVariant::fromValue(static_cast<qlonglong>(pair.when)));
    addItem(item);
}

occurrence_key_t editor_day_list_c::row_pair(int row) const
{
    const QListWidgetItem* it = item(row);
    // A row number outside the list, such as the -1 of selected_row for no selection, gives an
    // empty key.
    if (!it)
        return {};
    return {it->data(role_serial).toULongLong(), static_cast<std::time_t>(it->data(role_when).toLongLong())};
}

int editor_day_list_c::selected_row() const
{
    const QList<QListWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : row(items.front());
}

void editor_day_list_c::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class handles the event first, so show_selection reads the selection as it stands
    // afterwards.
    QListWidget::mouseReleaseEvent(event);
    dialog_->show_selection();
}

void editor_day_list_c::keyReleaseEvent(QKeyEvent* event)
{
    // The arrow keys move the selection. Other keys end here too, which does no harm to typed
    // fields: show_selection leaves them alone while the selected row is of the record already
    // shown.
    QListWidget::keyReleaseEvent(event);
    dialog_->show_selection();
}

// ---------------------------------------------------------------------------
// The dialog and its controls

appointment_editor_c::appointment_editor_c(QWidget* parent, std::time_t date) : QDialog(parent), date_(date)
{
    setObjectName(QStringLiteral("appointment_editor"));
    make_controls();
    bind_controls();
    connect_controls();
    // Kept because the form shrinks while the repeat panel is hidden; show_repeat_panel goes back
    // to this size.
    full_size_ = dialog_units_c(font()).size(editor_dialog_box.w, editor_dialog_box.h);
    setFixedSize(full_size_);
}

void appointment_editor_c::make_controls()
{
    const dialog_units_c du(font());
    const int panel_left = du.x(editor_control(id_marker)->box.x);
    priority_ = new QButtonGroup(this);
    status_ = new QButtonGroup(this);

    // In table order, so that the second pass can pair a widget with its entry by index.
    std::vector<QWidget*> made;
    for (const editor_control_t& c : editor_controls()) {
        QWidget* w = make_control(c);
        const int h = c.kind == editor_kind::drop_down ? combo_height : c.box.h;
        w->setGeometry(du.rect(c.box.x, c.box.y, c.box.w, h));
        if (c.kind == editor_kind::check || c.kind == editor_kind::radio)
            fit_width(w, panel_left);
        if (c.always_disabled)
            w->setEnabled(false);
        made.push_back(w);
    }
    // Mnemonics may lead to a control further down the table.
    std::size_t i = 0;
    for (const editor_control_t& c : editor_controls()) {
        QWidget* w = made[i++];
        // An entry whose buddy is id_label leads to no other control.
        if (c.buddy == id_label)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setBuddy(control(c.buddy));
            // Remembered because this label serves two fields: update_shown_controls moves its
            // mnemonic between the hours and the days as the all-day box changes.
            if (c.buddy == id_duration_hours)
                duration_label_ = l;
        } else if (auto* g = dynamic_cast<group_box_c*>(w))
            g->buddy = control(c.buddy);
        // Lists and groups do not take a name from their label by themselves.
        control(c.buddy)->setAccessibleName(QString::fromLatin1(c.text).remove(QLatin1Char('&')));
    }
    name_unlabelled_controls();
    place_weekday_boxes();
}

// The weekdays share one row: each as wide as its check mark and name
// need, the room left spread between them. The names are the first three
// letters of the program's own, two where a font leaves too little room.
void appointment_editor_c::place_weekday_boxes()
{
    const dialog_units_c du(font());
    const editor_box_t& first = editor_control(id_monday)->box;
    const editor_box_t& last = editor_control(id_sunday)->box;
    const int left = du.x(first.x);
    const int room = du.x(last.x + last.w) - left;
    std::array<QCheckBox*, week_days> boxes{};
    for (int d = 0; d < week_days; ++d) {
        // The weekday ids run on from id_monday, so Monday is day 0. The bits of the weekday mask
        // in read_fields count the same way, and the ids must stay in this order.
        boxes[static_cast<std::size_t>(d)] = qobject_cast<QCheckBox*>(control(id_monday + d));
        // The full name, as the shown text is cut to a few letters.
        boxes[static_cast<std::size_t>(d)]->setAccessibleName(QString::fromLatin1(day_name(d)));
    }
    // Three letters are tried first. The round with two accepts whatever it finds, so the loop
    // ends by its return.
    for (const int letters : {3, 2}) {
        int needed = 0;
        for (int d = 0; d < week_days; ++d) {
            QCheckBox* box = boxes[static_cast<std::size_t>(d)];
            box->setText(QString::fromLatin1(day_name(d), letters));
            needed += box->sizeHint().width();
        }
        if (needed > room && letters > 2)
            continue;
        // Even two letters too wide: equal shares, the names cut.
        const bool fits = needed <= room;
        // With 300 pixels of room and 240 needed, the gap is 60 / 6 = 10. The division drops its
        // remainder, so the last box may end up to 5 pixels early. When even two letters do not
        // fit, a box gets 300 / 7 = 42 pixels and there is no gap.
        const int gap = fits ? (room - needed) / (week_days - 1) : 0;
        int x = left;
        for (QCheckBox* box : boxes) {
            const int w = fits ? box->sizeHint().width() : room / week_days;
            box->setGeometry(x, box->y(), w, box->height());
            x += w + gap;
        }
        return;
    }
}

void appointment_editor_c::name_unlabelled_controls()
{
    // The fields beside a labelled one, and the list above all labels.
    static const struct {
        int id;
        const char* name;
    } names[] = {
        {id_day_list, "Appointments of the day"},
        {id_month, "Month"},
        {id_minute, "Minute"},
        {id_duration_minutes, "Duration minutes"},
        {id_notice_hours, "Notice hours"},
        {id_notice_minutes, "Notice minutes"},
        {id_every_unit, "Every unit"},
        {id_for_unit, "For unit"},
        {id_days, "Days"},
        {id_on_choice, "On which day"},
    };
    for (const auto& n : names)
        control(n.id)->setAccessibleName(QString::fromLatin1(n.name));
}

// The widgets are children of the dialog, which deletes them. Id and visibility rule are attached
// at the end for whatever kind was made; without them neither control() nor update_shown_controls
// would know the widget.
QWidget* appointment_editor_c::make_control(const editor_control_t& c)
{
    const QString text = QString::fromLatin1(c.text);
    QWidget* w = nullptr;
    switch (c.kind) {
    case editor_kind::label: w = new QLabel(text, this); break;
    case editor_kind::edit:
    case editor_kind::edit_right: {
        auto* e = new QLineEdit(text, this);
        if (c.kind == editor_kind::edit_right)
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = e;
        break;
    }
    case editor_kind::comments: {
        auto* e = new QPlainTextEdit(this);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->setTabChangesFocus(true);
        w = e;
        break;
    }
    case editor_kind::day_list: w = new editor_day_list_c(this, this); break;
    case editor_kind::drop_down: w = new QComboBox(this); break;
    case editor_kind::group: w = new group_box_c(text, this); break;
    case editor_kind::check: w = new QCheckBox(text, this); break;
    case editor_kind::radio: {
        // A radio button outside the priority set joins the status group. Its id in the group is
        // the table's value, so checkedId() gives the model's own number and check_button can take
        // one.
        auto* r = new QRadioButton(text, this);
        (c.set == editor_set::priority ? priority_ : status_)->addButton(r, c.value);
        w = r;
        break;
    }
    case editor_kind::button:
    case editor_kind::default_button: {
        auto* b = new QPushButton(text, this);
        b->setDefault(c.kind == editor_kind::default_button);
        w = b;
        break;
    }
    // Kept hidden, as its geometry is what counts: its bottom right corner is where the form ends
    // without the repeat panel.
    case editor_kind::marker:
        w = new QLabel(this);
        w->hide();
        break;
    }
    w->setProperty(id_property, c.id);
    w->setProperty(shows_property, static_cast<int>(c.shows));
    w->setObjectName(QString::fromLatin1(c.name));
    return w;
}

template <class T>
T* appointment_editor_c::control_as(int id) const
{
    // Null for an id without a widget as well as for a widget of another class, so the one
    // assertion covers both ways in which table and binding can disagree.
    auto* w = qobject_cast<T*>(control(id));
    DVX_ASSERT(w != nullptr);
    return w;
}

void appointment_editor_c::bind_controls()
{
    day_list_ = control_as<editor_day_list_c>(id_day_list);
    day_ = control_as<QLineEdit>(id_day);
    month_ = control_as<QComboBox>(id_month);
    hour_ = control_as<QLineEdit>(id_hour);
    minute_ = control_as<QLineEdit>(id_minute);
    duration_hours_ = control_as<QLineEdit>(id_duration_hours);
    duration_minutes_ = control_as<QLineEdit>(id_duration_minutes);
    all_day_ = control_as<QCheckBox>(id_all_day);
    days_ = control_as<QLineEdit>(id_days);
    alarm_ = control_as<QCheckBox>(id_alarm);
    no_notice_ = control_as<QCheckBox>(id_no_notice);
    notice_hours_ = control_as<QLineEdit>(id_notice_hours);
    notice_minutes_ = control_as<QLineEdit>(id_notice_minutes);
    summary_ = control_as<QLineEdit>(id_summary);
    comments_ = control_as<QPlainTextEdit>(id_comments);
    every_count_ = control_as<QLineEdit>(id_every_count);
    every_unit_ = control_as<QComboBox>(id_every_unit);
    for_count_ = control_as<QLineEdit>(id_for_count);
    // What is read is what is shown: two digits at most, as field_number
    // reads them.
    for (QLineEdit* e : {day_, hour_, minute_, duration_hours_, duration_minutes_, days_, notice_hours_,
                         notice_minutes_, every_count_, for_count_}) {
        e->setMaxLength(2);
        // The pattern also accepts an empty field; what that means is decided when the fields are
        // turned into a record. The edit field owns its validator.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
    }
    for_unit_ = control_as<QComboBox>(id_for_unit);
    for (int d = 0; d < week_days; ++d)
        weekday_boxes_[static_cast<std::size_t>(d)] = control_as<QCheckBox>(id_monday + d);
    on_choice_ = control_as<QComboBox>(id_on_choice);
    insert_ = control_as<QPushButton>(id_insert);
    change_ = control_as<QPushButton>(id_change);
    delete_ = control_as<QPushButton>(id_delete);
    done_ = control_as<QPushButton>(id_done);
    help_ = control_as<QPushButton>(id_help);
    repeat_ = control_as<QPushButton>(id_repeat);
    marker_ = control_as<QLabel>(id_marker);
    // QPlainTextEdit takes no validator, so limit_comments holds the comments to model_text_max
    // instead.
    summary_->setValidator(new utf8_length_validator_c(model_text_max, summary_));
}

void appointment_editor_c::connect_controls()
{
    connect(insert_, &QPushButton::clicked, this, &appointment_editor_c::cm_insert);
    connect(change_, &QPushButton::clicked, this, &appointment_editor_c::cm_change);
    connect(delete_, &QPushButton::clicked, this, &appointment_editor_c::cm_delete);
    connect(done_, &QPushButton::clicked, this, &appointment_editor_c::close_window);
    connect(help_, &QPushButton::clicked, this, &appointment_editor_c::cm_help);
    connect(repeat_, &QPushButton::clicked, this, &appointment_editor_c::cm_repeat);
    // activated comes from the user's picks alone. currentIndexChanged would also fire when
    // write_fields selects the unit, and would then overwrite the For unit.
    connect(every_unit_, &QComboBox::activated, this, &appointment_editor_c::every_unit_picked);
    connect(comments_, &QPlainTextEdit::textChanged, this, &appointment_editor_c::limit_comments);
    connect(comments_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Moves caused by setPlainText while limiting_ is set are not the user's; remembering them
        // would lose the place that limit_comments returns to.
        if (!limiting_)
            comments_cursor_ = comments_->textCursor().position();
    });
    connect(no_notice_, &QCheckBox::toggled, this, &appointment_editor_c::show_lead_enabled);
    // idClicked comes from clicks and not from setChecked, so loading a low-priority record whose
    // alarm is on leaves the alarm on. Picking low by hand clears the box, another priority sets
    // it.
    connect(priority_, &QButtonGroup::idClicked, this, [this](int id) { alarm_->setChecked(id != PRIORITY_LOW); });
    // The days a series can fall on follow its start.
    connect(day_, &QLineEdit::textChanged, this, &appointment_editor_c::follow_start);
    connect(month_, &QComboBox::currentIndexChanged, this, &appointment_editor_c::follow_start);
    // clicked and activated, because refresh_on_choices sets these same controls from code, and
    // that must not be taken for a choice of the user.
    for (QCheckBox* box : weekday_boxes_)
        connect(box, &QCheckBox::clicked, this, &appointment_editor_c::remember_choices);
    connect(on_choice_, &QComboBox::activated, this, &appointment_editor_c::remember_choices);
    connect(all_day_, &QCheckBox::toggled, this, &appointment_editor_c::update_shown_controls);
}

// The lead is kept while there is no notice, greyed.
void appointment_editor_c::show_lead_enabled(bool no_notice)
{
    notice_hours_->setEnabled(!no_notice);
    notice_minutes_->setEnabled(!no_notice);
}

appointment_editor_c::~appointment_editor_c() = default;

QWidget* appointment_editor_c::control(int id) const
{
    // Searches the direct children and returns the first with this id, or nullptr. The button
    // groups are children too, but being no widgets they drop out at the cast.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(id_property).toInt() == id)
            return w;
    }
    return nullptr;
}

int appointment_editor_c::field_number(const QString& text)
{
    // The :: picks the free function; inside the class the plain name means this method.
    return ::field_number(to_model_text(text));
}

editor_fields_t appointment_editor_c::read_fields() const
{
    // A snapshot of the form in which nothing is checked: numbers stay text, and a list or button
    // group without a selection gives -1. State such as panel_shown_ and whether Change is enabled
    // travels along, so that a function can start from the present fields, alter some and hand the
    // whole set to write_fields.
    editor_fields_t f;
    f.day = to_model_text(day_->text());
    f.month = selected_data(month_);
    f.hour = to_model_text(hour_->text());
    f.minute = to_model_text(minute_->text());
    f.duration_hours = to_model_text(duration_hours_->text());
    f.duration_minutes = to_model_text(duration_minutes_->text());
    f.all_day = all_day_->isChecked();
    f.days = to_model_text(days_->text());
    f.alarm = alarm_->isChecked();
    f.no_notice = no_notice_->isChecked();
    f.notice_hours = to_model_text(notice_hours_->text());
    f.notice_minutes = to_model_text(notice_minutes_->text());
    f.priority = priority_->checkedId();
    f.summary = to_model_text(summary_->text());
    f.comments = to_model_text(comments_->toPlainText());
    f.status = status_->checkedId();
    f.editable = change_->isEnabled();
    f.recurring = panel_shown_;
    f.repeat_enabled = repeat_->isEnabled();
    f.every_count = to_model_text(every_count_->text());
    f.every_unit = selected_data(every_unit_);
    f.for_count = to_model_text(for_count_->text());
    f.for_unit = selected_data(for_unit_);
    f.weekdays = 0;
    // Bit 0 is Monday: with Monday and Wednesday checked the mask is 1 | 4 = 5.
    for (int d = 0; d < week_days; ++d)
        if (weekday_boxes_[static_cast<std::size_t>(d)]->isChecked())
            f.weekdays = static_cast<std::uint8_t>(f.weekdays | (1U << d));
    // The list of days is empty unless the unit is a month or a year; nth and nth_weekday then
    // keep their defaults.
    if (on_choice_->currentIndex() >= 0) {
        f.nth = on_choice_->currentData(role_nth).toInt();
        f.nth_weekday = on_choice_->currentData(role_weekday).toInt();
    }
    // No widget shows the year. It is the one given to the last write_fields.
    f.year = year_;
    return f;
}

void appointment_editor_c::write_fields(const editor_fields_t& f)
{
    // Setting the day and the month fires follow_start, which would rebuild the choice of days
    // while unit and year are still those of the previous fields. The flag holds it back, and
    // refresh_on_choices does the work once below, with the whole set in place.
    writing_ = true;
    day_->setText(text_of(f.day));
    select_data(month_, f.month);
    hour_->setText(text_of(f.hour));
    minute_->setText(text_of(f.minute));
    duration_hours_->setText(text_of(f.duration_hours));
    duration_minutes_->setText(text_of(f.duration_minutes));
    all_day_->setChecked(f.all_day);
    days_->setText(text_of(f.days));
    alarm_->setChecked(f.alarm);
    no_notice_->setChecked(f.no_notice);
    // toggled fires on a change of state alone, so the greying is brought in line here as well.
    show_lead_enabled(f.no_notice);
    notice_hours_->setText(text_of(f.notice_hours));
    notice_minutes_->setText(text_of(f.notice_minutes));
    check_button(priority_, f.priority);
    summary_->setText(text_of(f.summary));
    set_comments_text(text_of(f.comments));
    check_button(status_, f.status);
    // One flag rules both buttons; read_fields takes it back from Change.
    change_->setEnabled(f.editable);
    delete_->setEnabled(f.editable);
    if (f.recurring != panel_shown_)
        show_repeat_panel(f.recurring);
    repeat_->setEnabled(f.repeat_enabled);
    every_count_->setText(text_of(f.every_count));
    select_data(every_unit_, f.every_unit);
    for_count_->setText(text_of(f.for_count));
    select_data(for_unit_, f.for_unit);
    year_ = f.year;
    writing_ = false;
    // The last argument is true so that the record's own choice is shown even where month_choices
    // does not offer it.
    refresh_on_choices(f.weekdays, f.nth, f.nth_weekday, true);
    // Last, because it reads back what the widgets now show and needs own_weekday_ as
    // refresh_on_choices has just set it.
    remember_choices();
}

void appointment_editor_c::remember_choices()
{
    const editor_fields_t f = read_fields();
    // The start's own weekday is checked by rule, not by choice, so it is left out. Otherwise
    // moving the start from Monday to Tuesday would leave Monday checked. With Monday and
    // Wednesday checked and a start on Monday, 5 & ~1 leaves 4, Wednesday alone.
    chosen_weekdays_ = static_cast<std::uint8_t>(f.weekdays & ~(1U << own_weekday_));
    // Reduced to the kind of place: a second or a third weekday both become 1, because a moved
    // start brings its own number. 0 is the day of the month, -1 the last such weekday.
    chosen_nth_ = f.nth == 0 ? 0 : f.nth < 0 ? -1 : 1;
}

void appointment_editor_c::refresh_on_choices(std::uint8_t weekdays, int nth, int nth_weekday, bool keep_other)
{
    const std::optional<std::time_t> start = start_of_fields(read_fields(), date_);
    // While the typed date gives no start, as when the day has been emptied, the boxes and choices
    // stay as they were and just the visibility is brought up to date.
    if (start) {
        own_weekday_ = monday_index_of(*start);
        for (int d = 0; d < week_days; ++d)
            weekday_boxes_[static_cast<std::size_t>(d)]->setChecked(d == own_weekday_ || (weekdays & (1U << d)) != 0);

        const int unit = selected_data(every_unit_);
        on_choice_->clear();
        if (unit == UNIT_MONTH || unit == UNIT_YEAR) {
            const bool yearly = unit == UNIT_YEAR;
            const std::vector<editor_month_choice_t> choices = month_choices(*start, yearly);
            int at = -1;
            for (const editor_month_choice_t& c : choices) {
                // The weekday is compared for a weekday's place alone, as it means nothing for the
                // day of the month. follow_start passes -1 for it, which fits no weekday, so a
                // place like the second Monday is settled by the fallback further down.
                if (c.nth == nth && (nth == 0 || c.weekday == nth_weekday))
                    at = on_choice_->count();
                on_choice_->addItem(text_of(c.text));
                on_choice_->setItemData(on_choice_->count() - 1, c.nth, role_nth);
                on_choice_->setItemData(on_choice_->count() - 1, c.weekday, role_weekday);
            }
            if (at < 0 && keep_other && nth != 0) {
                // A series made elsewhere may fall on days its start does
                // not: shown as it is, it stays as it is.
                const std::tm s = local_fields(*start);
                at = on_choice_->count();
                on_choice_->addItem(text_of(month_choice_text(nth, nth_weekday, s.tm_mday, s.tm_mon, yearly)));
                on_choice_->setItemData(at, nth, role_nth);
                on_choice_->setItemData(at, nth_weekday, role_weekday);
            }
            if (at < 0) {
                // The same kind of day for the moved start: its day of the
                // month, its weekday's place, or the last such weekday.
                at = nth == 0 ? 0 : 1;
                // The last such weekday is offered for some starts and not for others. Where the
                // rows do not end with it, row 1, the weekday's numbered place, stands in.
                if (nth < 0 && choices.back().nth < 0)
                    at = static_cast<int>(choices.size()) - 1;
            }
            on_choice_->setCurrentIndex(at);
        }
    }
    update_shown_controls();
}

void appointment_editor_c::follow_start()
{
    // day_ and month_ also signal when write_fields sets them, and it refreshes the choices
    // itself.
    if (writing_)
        return;
    // What the user chose, not what a day typed on the way took from it.
    refresh_on_choices(chosen_weekdays_, chosen_nth_, -1, false);
}

bool appointment_editor_c::shows_control(const QWidget* w) const
{
    switch (static_cast<editor_shows>(w->property(shows_property).toInt())) {
    case editor_shows::always: return true;
    case editor_shows::timed: return !all_day_->isChecked();
    case editor_shows::all_day: return all_day_->isChecked();
    case editor_shows::weekly: return selected_data(every_unit_) == UNIT_WEEK;
    case editor_shows::not_weekly: return selected_data(every_unit_) != UNIT_WEEK;
    }
    return true;
}

void appointment_editor_c::update_shown_controls()
{
    // The marker's bottom right corner divides the form: what reaches it to the right or below
    // belongs to the repeat panel. With the corner at 300, 200 a field at x 280 and 30 wide ends
    // at 310 and is in the panel; one that ends at 299, 199 is not.
    const QRect mark = marker_->geometry();
    const int mark_right = mark.x() + mark.width();
    const int mark_bottom = mark.y() + mark.height();
    const int unit = selected_data(every_unit_);
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Besides the marker this leaves out child windows, which are not part of the form, and
        // widgets that did not come from the table.
        if (!w || w == marker_ || w->isWindow() || !w->property(id_property).isValid())
            continue;
        const QRect g = w->geometry();
        const bool in_panel = g.x() + g.width() >= mark_right || g.y() + g.height() >= mark_bottom;
        const bool visible = shows_control(w) && (!in_panel || panel_shown_);
        w->setVisible(visible);
        // Outside the panel just the visibility is decided here; enabling stays as it was set
        // elsewhere.
        if (!in_panel)
            continue;
        // The start's own weekday stays checked; only a month or a year
        // series has a choice of days.
        const int id = w->property(id_property).toInt();
        const bool fixed = (id == id_monday + own_weekday_) ||
                           (id == id_on_choice && unit != UNIT_MONTH && unit != UNIT_YEAR);
        // The table is asked again about always_disabled, or showing the panel would enable what
        // make_control had disabled.
        w->setEnabled(visible && !is_always_disabled(w) && !fixed);
    }
    marker_->hide();
    duration_label_->setBuddy(all_day_->isChecked() ? static_cast<QWidget*>(days_) : duration_hours_);
}

void appointment_editor_c::set_comments_text(const QString& text)
{
    // With the flag set limit_comments stays out, so a stored text above the limit is shown as it
    // is instead of being replaced by the previous one.
    limiting_ = true;
    comments_->setPlainText(text);
    limiting_ = false;
    // Read back from the widget and not taken from `text`, so that it has the form in which
    // limit_comments reads and restores it.
    comments_text_ = comments_->toPlainText();
    comments_cursor_ = comments_->textCursor().position();
}

void appointment_editor_c::limit_comments()
{
    if (limiting_)
        return;
    const QString text = comments_->toPlainText();
    // A text that fits becomes the state to return to when a later edit is refused.
    if (stored_comments_size(text) <= static_cast<std::size_t>(model_text_max)) {
        comments_text_ = text;
        comments_cursor_ = comments_->textCursor().position();
        return;
    }
    // Refused as a whole, like a typed summary that would not fit.
    limiting_ = true;
    // setPlainText puts the cursor at the start and clears the undo history, so the cursor has to
    // be set again below.
    comments_->setPlainText(comments_text_);
    QTextCursor cursor = comments_->textCursor();
    // Held within the restored text, as a position past its end would not be accepted.
    cursor.setPosition(std::min(comments_cursor_, static_cast<int>(comments_text_.size())));
    comments_->setTextCursor(cursor);
    limiting_ = false;
}

// ---------------------------------------------------------------------------
// Opening and closing

void appointment_editor_c::setup_window()
{
    setWindowTitle(QStringLiteral(DRAVIX_PRODUCT_NAME ": Appointment Editor"));

    month_->clear();
    // The data of a row is the month counted from 0, as in std::tm, so December is 11.
    for (int m = 0; m < 12; ++m)
        month_->addItem(QString::fromLatin1(month_name(m)), m);

    for (QComboBox* units : {every_unit_, for_unit_}) {
        units->clear();
        // Both lists are filled alike, so a unit has the same row in either; every_unit_picked
        // depends on it.
        for (int u = UNIT_MINUTE; u <= UNIT_YEAR; ++u)
            units->addItem(QString::fromLatin1(recurring_appointment_c::unit_name(u)) + QStringLiteral("(s)"), u);
        select_data(units, UNIT_YEAR);
    }
    // It follows the Every unit and is never picked by itself.
    for_unit_->setEnabled(false);

    shown_serial_ = 0;
    show_repeat_panel(false);
}

void appointment_editor_c::open_window()
{
    // An editor already open is left alone, with what the user has typed.
    if (is_open())
        return;
    // Before fill_day_list, which selects a month by its data: the rows have to exist by then.
    setup_window();
    fill_day_list();
    show();
    raise();
    activateWindow();
}

void appointment_editor_c::close_window()
{
    month_->clear();
    day_list_->clear();
    shown_serial_ = 0;
    // Clearing this is how code that waits for an answer learns that the editor was closed
    // meanwhile: it tests book_ afterwards. Without a book the day list stays empty, so one has to
    // be set again for the next opening.
    book_ = nullptr;
    // The base class by name: the plain call would reach the override below, which comes back here
    // without end.
    QDialog::reject();
}

void appointment_editor_c::reject()
{
    // QDialog calls reject for Escape and for the window's close button, so these clean up in the
    // same way as Done.
    close_window();
}

// ---------------------------------------------------------------------------
// The day list and the fields

void appointment_editor_c::fill_day_list()
{
    write_fields(fields_of_date(read_fields(), date_));
    day_list_->clear();
    shown_serial_ = 0;

    if (book_) {
        // The editor date's local calendar day, 23 or 25 hours long on the
        // days the clocks change.
        const std::time_t first = local_day_start(date_);
        // Inclusive, hence one second less: an occurrence at the next midnight belongs to the next
        // day's list.
        const std::time_t last = local_day_start(add_local_days(date_, 1)) - 1;

        book_->reset_search();
        std::time_t when = 0;
        // find_next writes the time it found to `when`, and the next call goes on from there. The
        // first one past `last` ends the loop, which relies on the times coming in order.
        for (appointment_c* app = book_->find_next(first, when, false); app && when <= last;
             app = book_->find_next(when, when, false)) {
            const std::tm t = local_fields(when);
            const QString time = app->all_day() ? QStringLiteral("All day - ")
                                                : QString::asprintf("%.2d:%02d - ", t.tm_hour, t.tm_min);
            // A series adds a row for each occurrence in the day, all with its serial number, so
            // the time has to be part of the key.
            day_list_->add_row(time + from_model_text(std::string(app->summary())), {app->serial(), when},
                               app->all_day());
        }
    }

    // The refilled list has no selection, so this shows the fields for none. That also keeps
    // selected_appointment, which refills the list when a record is gone, from calling round in a
    // circle.
    show_selection();
}

void appointment_editor_c::show_occurrence(const occurrence_key_t& occurrence)
{
    date_ = occurrence.when;
    fill_day_list();
    // Filling the list drops the selection and sorts the rows, so the occurrence is looked for by
    // its key. If it is not there, the list stays on that day with nothing selected.
    for (int row = 0; row < day_list_->count(); ++row) {
        if (day_list_->row_pair(row) == occurrence) {
            day_list_->setCurrentRow(row);
            day_list_->scrollToItem(day_list_->item(row));
            // Selecting from code brings no mouse or key release, so the fields have to be filled
            // from here.
            show_selection();
            return;
        }
    }
}

appointment_c* appointment_editor_c::record_of(std::uint64_t serial) const
{
    return book_ ? find_record(*book_, serial) : nullptr;
}

appointment_c* appointment_editor_c::selected_appointment()
{
    // The result is nullptr for no selection and for a record that is gone. In the second case the
    // list has been refilled and the fields reset, so a row number taken before the call no longer
    // holds.
    const int row = day_list_->selected_row();
    if (row < 0)
        return nullptr;
    appointment_c* app = record_of(day_list_->row_pair(row).serial);
    // Another command may have destroyed it since the list was filled.
    if (!app)
        fill_day_list();
    return app;
}

void appointment_editor_c::show_selection()
{
    const appointment_c* app = selected_appointment();
    if (!app) {
        write_fields(fields_without_selection(read_fields()));
        shown_serial_ = 0;
        return;
    }
    // A second click on the row shown keeps what the user typed.
    if (app->serial() == shown_serial_)
        return;
    write_fields(fields_of_record(read_fields(), *app, stored_text_as_utf8));
    // This is the serial of the record, not of the row: going to another occurrence of the same
    // series on this day also keeps what was typed.
    shown_serial_ = app->serial();
}

void appointment_editor_c::show_repeat_panel(bool shown)
{
    const QRect mark = marker_->geometry();
    const int mark_right = mark.x() + mark.width();
    const int mark_bottom = mark.y() + mark.height();

    // Taken on the way from shown to hidden, while the form still has its full size. Taking it
    // when already hidden would store the small size, and the panel could not be shown again.
    if (!shown && panel_shown_) {
        full_size_ = size();
        // Only for whoever looks at the form; nothing reads it back.
        marker_->setText(QString::asprintf("%05u %05u", static_cast<unsigned>(full_size_.width()),
                                           static_cast<unsigned>(full_size_.height())));
    }

    // Set before the call below, which reads it to decide what is visible.
    panel_shown_ = shown;
    update_shown_controls();

    if (shown)
        setFixedSize(full_size_);
    else
        setFixedSize(mark_right, mark_bottom);
}

void appointment_editor_c::every_unit_picked(int index)
{
    for_unit_->setCurrentIndex(index);
    // The new unit may need another list of days; it is rebuilt from what the user last chose.
    follow_start();
}

// ---------------------------------------------------------------------------
// Building an appointment from the fields

editor_build_t appointment_editor_c::ask_and_build(const appointment_c* old, bool follow_date)
{
    // A result without a record means a refusal, a No to the missing summary, or an editor closed
    // meanwhile. The book has not been touched in any of these cases: the result owns the new
    // record until add_to_book takes it.
    if (!book_)
        return {};
    editor_build_t built = record_from_fields(read_fields(), date_, old);
    if (built.refusal != editor_refusal::none) {
        message_box(this, refusal_text(built.refusal), mb_icon::warning, mb_buttons::ok);
        return {};
    }
    // change_occurrence passes false, because its fields show the start of the series and not the
    // day of the occurrence; it sets date_ itself.
    if (follow_date)
        date_ = built.date;
    if (built.ask_no_summary && message_box(this, QStringLiteral("No summary. Do you really want to insert?."),
                                            mb_icon::warning, mb_buttons::yes_no) != mb_answer::yes)
        return {};
    // Unlike the question before, neither answer stops the work: No keeps the status as chosen.
    if (built.ask_open_task && message_box(this, QStringLiteral("Shouldn't this be an open task?"), mb_icon::question,
                                           mb_buttons::yes_no) == mb_answer::yes)
        built.record()->set_status(STATUS_OPEN);
    // The questions' event loop may have closed the editor: its calendar
    // went, or the included ones were read anew.
    if (!book_)
        return {};
    return built;
}

appointment_c* appointment_editor_c::add_to_book(editor_build_t built)
{
    if (built.series) {
        // Taken before the move below empties built.series. From then on the book owns the record,
        // and the caller gets a plain pointer to it.
        recurring_appointment_c* rep = built.series.get();
        const bool added = book_->repeating.add(std::move(built.series));
        DVX_ASSERT(added);
        return rep;
    }
    one_time_appointment_c* one = built.one_time.get();
    const bool added = book_->onetime.add(std::move(built.one_time));
    DVX_ASSERT(added);
    // The questions may have taken a while: the present after them.
    bring_notice_forward(*one, book_->last_notified, now());
    return one;
}

appointment_c* appointment_editor_c::build_from_fields(const appointment_c* old)
{
    editor_build_t built = ask_and_build(old, true);
    // nullptr says that nothing was added, and cm_change then keeps the old appointment.
    return built.record() ? add_to_book(std::move(built)) : nullptr;
}

void appointment_editor_c::change_occurrence(std::uint64_t serial, std::time_t when)
{
    // The cast rests on the caller: cm_change comes here for a recurring appointment only.
    auto* series = static_cast<recurring_appointment_c*>(record_of(serial));
    if (!series)
        return;
    // The fields show the series: what they say of its start is said of
    // this occurrence.
    const editor_build_t built = ask_and_build(series, false);
    // Looked up again by serial number, since the series may have gone while a question was open.
    series = static_cast<recurring_appointment_c*>(record_of(serial));
    if (!built.record() || !series)
        return;
    const appointment_c& made = *built.record();
    const std::time_t start = occurrence_start(made, *series, when);
    // The record built from the fields serves as a source and is dropped at the end. Its values
    // are copied into the one-time record that the book supplies for this occurrence.
    one_time_appointment_c& one = book_->change_occurrence(*series, when);
    one.set_start(start);
    one.set_all_day(made.all_day());
    one.set_duration(made.duration());
    one.set_notice_lead(made.notice_lead());
    one.set_no_notice(made.no_notice());
    one.set_texts(made.summary(), made.comments());
    one.set_priority(made.priority());
    one.set_status(made.status());
    bring_notice_forward(one, book_->last_notified, now());
    // The list follows the occurrence to its day.
    if (local_day_start(start) != local_day_start(date_))
        date_ = start;
}

bool appointment_editor_c::change_series(std::uint64_t serial)
{
    const appointment_c* old = record_of(serial);
    if (!old)
        return true;
    editor_build_t built = ask_and_build(old, true);
    const auto* was = static_cast<const recurring_appointment_c*>(record_of(serial));
    if (!built.record() || !was)
        return true;
    // false goes back to cm_change, which then leaves the fields as typed. The other ways out of
    // this method give true, a refusal included, and the day list is filled again.
    if (built.series && !drop_exceptions(*built.series, *was))
        return false;
    // The changed occurrences go by the series' identity, which the new
    // series keeps: they stay its own.
    was = static_cast<const recurring_appointment_c*>(record_of(serial));
    if (!was || !book_)
        return true;
    add_to_book(std::move(built));
    // Takes `was`, found after the last question, and not `old`, which dates from before the
    // questions.
    book_->repeating.remove(was);
    return true;
}

bool appointment_editor_c::drop_exceptions(recurring_appointment_c& made, const recurring_appointment_c& was)
{
    // Where the changed occurrences stand in for once the start has moved,
    // as the exclusions moved with it.
    std::vector<std::uint64_t> changed;
    // Runs in step with `changed`: moved[i] is the new moment for the record with the serial
    // changed[i].
    std::vector<std::time_t> moved;
    for (const one_time_appointment_c* r : book_->changed_occurrences(was)) {
        changed.push_back(r->serial());
        moved.push_back(was.moved_with_start(r->replaces(), was.start(), made.start()));
    }
    std::vector<std::time_t> kept;
    std::size_t dropped = 0;
    // Counts what would be lost, without counting a changed occurrence twice. With one left-out
    // day and one changed occurrence that both miss the new series, the left-out day is counted
    // here, the exclusion of the other is passed over, and the loop below counts its record: 2 in
    // all.
    for (std::time_t x : made.exclusions()) {
        if (falls_on(made, x))
            kept.push_back(x);
        else if (std::find(moved.begin(), moved.end(), x) == moved.end())
            ++dropped;  // one of a changed occurrence is counted with it
    }
    std::vector<std::uint64_t> going;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!falls_on(made, moved[i])) {
            going.push_back(changed[i]);
            ++dropped;
        }
    }
    if (dropped > 0) {
        const QString text = dropped == 1 ? QStringLiteral(
                                                "The changed series no longer falls on 1 of its changed or left-out\n"
                                                "occurrences, which is lost (no undo). Do you want to change it?")
                                          : QStringLiteral(
                                                "The changed series no longer falls on %1 of its changed or left-out\n"
                                                "occurrences, which are lost (no undo). Do you want to change it?")
                                                .arg(dropped);
        // An editor closed during the question counts as a No. Nothing has been altered up to
        // here, so returning false leaves the book's records as they were.
        if (message_box(this, text, mb_icon::question, mb_buttons::yes_no) != mb_answer::yes || !book_)
            return false;
    }
    made.set_exclusions(kept);
    // Found anew: the question's event loop may have let the book change.
    for (one_time_appointment_c* r : book_->changed_occurrences(was)) {
        const auto at = std::find(changed.begin(), changed.end(), r->serial());
        // A record that was not there before the question has no entry in `moved` and is left
        // alone.
        if (at == changed.end())
            continue;
        if (std::find(going.begin(), going.end(), r->serial()) != going.end()) {
            book_->onetime.remove(r);
            continue;
        }
        // One still at the moment it stands in for (only its texts or
        // notice changed) moves with the series, as move_series moves it,
        // unless the series became all-day or timed while it did not.
        const std::time_t to = moved[static_cast<std::size_t>(at - changed.begin())];
        if (r->start() == r->replaces() && r->all_day() == made.all_day())
            r->set_start(to);
        // Moved in either case, while the start may stay: an occurrence the user had put from 9:00
        // to 14:00 keeps its 14:00 but now stands in for the new moment of the series.
        r->set_replaces(to);
    }
    return true;
}

void appointment_editor_c::remove_from_book(appointment_c* app)
{
    // The message quotes the condition as written.
    // clang-format off
    DVX_ASSERT(!app->is_readonly ());
    // clang-format on
    // The record taken out dies here.
    if (app->is_recurring()) {
        // is_recurring() decides both the cast and the list, as the book keeps the two kinds in
        // separate lists.
        auto* rep = static_cast<recurring_appointment_c*>(app);
        if (book_->repeating.holds(rep))
            book_->repeating.remove(rep);
    } else {
        auto* one = static_cast<one_time_appointment_c*>(app);
        if (book_->onetime.holds(one))
            book_->onetime.remove(one);
    }
}

void appointment_editor_c::after_change()
{
    // Refilling also drops the selection, so the fields no longer show a record that the command
    // may have destroyed.
    fill_day_list();
    update();
    // Comes last, so that whoever is told finds the change finished. It may be empty when nobody
    // listens.
    if (notify_)
        notify_();
}

// ---------------------------------------------------------------------------
// Commands

void appointment_editor_c::cm_insert()
{
    // nullptr, even with a row selected: inserting neither starts from a record nor replaces one.
    build_from_fields(nullptr);
    after_change();
}

void appointment_editor_c::cm_change()
{
    appointment_c* app = selected_appointment();
    if (!app) {
        message_box(this, QStringLiteral("You need to select an appointment."), mb_icon::warning, mb_buttons::ok);
        return;
    }
    // The message quotes the condition as written.
    // clang-format off
    DVX_ASSERT(!app->is_readonly ());
    // clang-format on
    const occurrence_key_t row = day_list_->row_pair(day_list_->selected_row());
    // Three ways lead on: a single occurrence becomes a one-time record, a whole series is
    // replaced, or a one-time appointment is replaced by adding the new record first and taking
    // out the old one after that.
    if (app->is_recurring()) {
        const mb_answer which = ask_which_occurrences(this, occurrence_action::change);
        if (which == mb_answer::cancel)
            return;  // the fields keep what was typed
        if (which == mb_answer::only_this)
            change_occurrence(row.serial, row.when);
        else if (!change_series(row.serial))
            return;  // the user kept the exceptions: and what was typed
    } else if (build_from_fields(app)) {
        // Refused or stopped: the appointment stays as it was.
        remove_from_book(app);
    }
    after_change();
}

void appointment_editor_c::cm_delete()
{
    appointment_c* app = selected_appointment();
    if (!app) {
        message_box(this, QStringLiteral("You need to select an appointment."), mb_icon::warning, mb_buttons::ok);
        return;
    }
    if (app->is_recurring()) {
        // Taken before the question, as the list may be refilled while it is open. The serial
        // finds the series again and the time says which occurrence is meant.
        const occurrence_key_t row = day_list_->row_pair(day_list_->selected_row());
        const mb_answer which = ask_which_occurrences(this, occurrence_action::remove);
        // The question's event loop may have let the book change.
        auto* series = static_cast<recurring_appointment_c*>(record_of(row.serial));
        if (which == mb_answer::cancel || !series)
            return;
        // clang-format off
        DVX_ASSERT(!series->is_readonly ());
        // clang-format on
        if (which == mb_answer::only_this)
            series->exclude(row.when);
        else
            book_->remove_series(series);  // and the record dies here
    } else {
        // A changed occurrence goes; its series keeps it left out.
        remove_from_book(app);
    }
    after_change();
}

void appointment_editor_c::cm_repeat()
{
    repeat_->setEnabled(false);
    // Showing the panel is what makes the appointment a series: read_fields reports panel_shown_
    // as `recurring`.
    show_repeat_panel(true);
}

void appointment_editor_c::cm_help()
{
    show_help_context(help_appointment_editor);
}
