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
constexpr const char* id_property = "control_id";

// A group box whose mnemonic moves the focus to the first control inside it.
class group_box_c : public QGroupBox {
public:
    group_box_c(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}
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
    const int wanted = std::min(w->sizeHint().width(), right - w->x() - 1);
    if (w->width() < wanted)
        w->resize(wanted, w->height());
}

bool is_always_disabled(const QWidget* w)
{
    const editor_control_t* c = editor_control(w->property(id_property).toInt());
    return c && c->always_disabled;
}

// Bytes the shown comments take once stored.
std::size_t stored_comments_size(const QString& shown)
{
    return static_cast<std::size_t>(shown.toUtf8().size()) + static_cast<std::size_t>(shown.count(QLatin1Char('\n')));
}

void select_data(QComboBox* combo, int value)
{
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
    return to_model_text(from_model_text(stored));
}

const QString& refusal_text(editor_refusal refusal)
{
    static const QString out_of_memory = QStringLiteral("Out of memory!");
    static const QString illegal_start = QStringLiteral("Illegal date or time.");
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
    setSortingEnabled(true);
}

void editor_day_list_c::add_row(const QString& text, const occurrence_key_t& pair)
{
    auto* item = new QListWidgetItem(text);
    item->setData(role_serial, QVariant::fromValue(static_cast<qulonglong>(pair.serial)));
    item->setData(role_when, QVariant::fromValue(static_cast<qlonglong>(pair.when)));
    addItem(item);
}

occurrence_key_t editor_day_list_c::row_pair(int row) const
{
    const QListWidgetItem* it = item(row);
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
    QListWidget::mouseReleaseEvent(event);
    dialog_->show_selection();
}

void editor_day_list_c::keyReleaseEvent(QKeyEvent* event)
{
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
    full_size_ = dialog_units_c(font()).size(editor_dialog_box.w, editor_dialog_box.h);
    setFixedSize(full_size_);
}

void appointment_editor_c::make_controls()
{
    const dialog_units_c du(font());
    const int panel_left = du.x(editor_control(id_marker)->box.x);
    priority_ = new QButtonGroup(this);
    status_ = new QButtonGroup(this);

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
        if (c.buddy == id_label)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setBuddy(control(c.buddy));
        else if (auto* g = dynamic_cast<group_box_c*>(w))
            g->buddy = control(c.buddy);
        // Lists and groups do not take a name from their label by themselves.
        control(c.buddy)->setAccessibleName(QString::fromLatin1(c.text).remove(QLatin1Char('&')));
    }
    name_unlabelled_controls();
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
    };
    for (const auto& n : names)
        control(n.id)->setAccessibleName(QString::fromLatin1(n.name));
}

QWidget* appointment_editor_c::make_control(const editor_control_t& c)
{
    const QString text = QString::fromLatin1(c.text);
    QWidget* w = nullptr;
    switch (c.kind) {
    case editor_kind::label: return new QLabel(text, this);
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
    case editor_kind::marker:
        w = new QLabel(this);
        w->hide();
        break;
    }
    w->setProperty(id_property, c.id);
    w->setObjectName(QString::fromLatin1(c.name));
    return w;
}

template <class T>
T* appointment_editor_c::control_as(int id) const
{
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
    for (QLineEdit* e : {day_, hour_, minute_, duration_hours_, duration_minutes_, notice_hours_, notice_minutes_,
                         every_count_, for_count_}) {
        e->setMaxLength(2);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
    }
    for_unit_ = control_as<QComboBox>(id_for_unit);
    insert_ = control_as<QPushButton>(id_insert);
    change_ = control_as<QPushButton>(id_change);
    delete_ = control_as<QPushButton>(id_delete);
    done_ = control_as<QPushButton>(id_done);
    help_ = control_as<QPushButton>(id_help);
    repeat_ = control_as<QPushButton>(id_repeat);
    marker_ = control_as<QLabel>(id_marker);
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
    connect(every_unit_, &QComboBox::activated, this, &appointment_editor_c::every_unit_picked);
    connect(comments_, &QPlainTextEdit::textChanged, this, &appointment_editor_c::limit_comments);
    connect(comments_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!limiting_)
            comments_cursor_ = comments_->textCursor().position();
    });
    connect(no_notice_, &QCheckBox::toggled, this, &appointment_editor_c::show_lead_enabled);
    connect(priority_, &QButtonGroup::idClicked, this, [this](int id) { alarm_->setChecked(id != PRIORITY_LOW); });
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
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(id_property).toInt() == id)
            return w;
    }
    return nullptr;
}

int appointment_editor_c::field_number(const QString& text)
{
    return ::field_number(to_model_text(text));
}

editor_fields_t appointment_editor_c::read_fields() const
{
    editor_fields_t f;
    f.day = to_model_text(day_->text());
    f.month = selected_data(month_);
    f.hour = to_model_text(hour_->text());
    f.minute = to_model_text(minute_->text());
    f.duration_hours = to_model_text(duration_hours_->text());
    f.duration_minutes = to_model_text(duration_minutes_->text());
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
    f.year = year_;
    return f;
}

void appointment_editor_c::write_fields(const editor_fields_t& f)
{
    day_->setText(text_of(f.day));
    select_data(month_, f.month);
    hour_->setText(text_of(f.hour));
    minute_->setText(text_of(f.minute));
    duration_hours_->setText(text_of(f.duration_hours));
    duration_minutes_->setText(text_of(f.duration_minutes));
    alarm_->setChecked(f.alarm);
    no_notice_->setChecked(f.no_notice);
    show_lead_enabled(f.no_notice);
    notice_hours_->setText(text_of(f.notice_hours));
    notice_minutes_->setText(text_of(f.notice_minutes));
    check_button(priority_, f.priority);
    summary_->setText(text_of(f.summary));
    set_comments_text(text_of(f.comments));
    check_button(status_, f.status);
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
}

void appointment_editor_c::set_comments_text(const QString& text)
{
    limiting_ = true;
    comments_->setPlainText(text);
    limiting_ = false;
    comments_text_ = comments_->toPlainText();
    comments_cursor_ = comments_->textCursor().position();
}

void appointment_editor_c::limit_comments()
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
    comments_->setPlainText(comments_text_);
    QTextCursor cursor = comments_->textCursor();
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
    for (int m = 0; m < 12; ++m)
        month_->addItem(QString::fromLatin1(month_name(m)), m);

    for (QComboBox* units : {every_unit_, for_unit_}) {
        units->clear();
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
    if (is_open())
        return;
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
    book_ = nullptr;
    QDialog::reject();
}

void appointment_editor_c::reject()
{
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
        const std::time_t last = local_day_start(add_local_days(date_, 1)) - 1;

        book_->reset_search();
        std::time_t when = 0;
        for (appointment_c* app = book_->find_next(first, when, false); app && when <= last;
             app = book_->find_next(when, when, false)) {
            const std::tm t = local_fields(when);
            const QString text = QString::asprintf("%.2d:%02d - ", t.tm_hour, t.tm_min) +
                                 from_model_text(std::string(app->summary()));
            day_list_->add_row(text, {app->serial(), when});
        }
    }

    show_selection();
}

void appointment_editor_c::show_occurrence(const occurrence_key_t& occurrence)
{
    date_ = occurrence.when;
    fill_day_list();
    for (int row = 0; row < day_list_->count(); ++row) {
        if (day_list_->row_pair(row) == occurrence) {
            day_list_->setCurrentRow(row);
            day_list_->scrollToItem(day_list_->item(row));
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
    shown_serial_ = app->serial();
}

void appointment_editor_c::show_repeat_panel(bool shown)
{
    const QRect mark = marker_->geometry();
    const int mark_right = mark.x() + mark.width();
    const int mark_bottom = mark.y() + mark.height();

    if (!shown && panel_shown_) {
        full_size_ = size();
        // Only for whoever looks at the form; nothing reads it back.
        marker_->setText(QString::asprintf("%05u %05u", static_cast<unsigned>(full_size_.width()),
                                           static_cast<unsigned>(full_size_.height())));
    }

    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == marker_ || w->isWindow())
            continue;
        const QRect g = w->geometry();
        if (g.x() + g.width() < mark_right && g.y() + g.height() < mark_bottom)
            continue;
        w->setEnabled(shown && !is_always_disabled(w));
        w->setVisible(shown);
    }
    marker_->hide();

    if (shown)
        setFixedSize(full_size_);
    else
        setFixedSize(mark_right, mark_bottom);
    panel_shown_ = shown;
}

void appointment_editor_c::every_unit_picked(int index)
{
    for_unit_->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------
// Building an appointment from the fields

appointment_c* appointment_editor_c::build_from_fields(const appointment_c* old)
{
    if (!book_)
        return nullptr;
    editor_build_t built = record_from_fields(read_fields(), date_, old);
    if (built.refusal != editor_refusal::none) {
        message_box(this, refusal_text(built.refusal), mb_icon::warning, mb_buttons::ok);
        return nullptr;
    }
    date_ = built.date;
    if (built.ask_no_summary && message_box(this, QStringLiteral("No summary. Do you really want to insert?."),
                                            mb_icon::warning, mb_buttons::yes_no) != mb_answer::yes)
        return nullptr;
    if (built.ask_open_task && message_box(this, QStringLiteral("Shouldn't this be an open task?"), mb_icon::question,
                                           mb_buttons::yes_no) == mb_answer::yes)
        built.record()->set_status(STATUS_OPEN);
    // The questions' event loop may have closed the editor: its calendar
    // went, or the included ones were read anew.
    if (!book_)
        return nullptr;

    if (built.series) {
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

void appointment_editor_c::remove_from_book(appointment_c* app)
{
    // The message quotes the condition as written.
    // clang-format off
    DVX_ASSERT(!app->is_readonly ());
    // clang-format on
    // The record taken out dies here.
    if (app->is_recurring()) {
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
    fill_day_list();
    update();
    if (notify_)
        notify_();
}

// ---------------------------------------------------------------------------
// Commands

void appointment_editor_c::cm_insert()
{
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
    // Refused or stopped: the appointment stays as it was.
    if (build_from_fields(app))
        remove_from_book(app);
    after_change();
}

void appointment_editor_c::cm_delete()
{
    appointment_c* app = selected_appointment();
    if (!app) {
        message_box(this, QStringLiteral("You need to select an appointment."), mb_icon::warning, mb_buttons::ok);
        return;
    }
    remove_from_book(app);
    after_change();
}

void appointment_editor_c::cm_repeat()
{
    repeat_->setEnabled(false);
    show_repeat_panel(true);
}

void appointment_editor_c::cm_help()
{
    show_help_context(help_appointment_editor);
}
