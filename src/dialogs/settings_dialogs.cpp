/*
 * Lays out two small fixed-size dialogs by hand, in dialog units turned into pixels, and keeps
 * their results apart from the values passed in. Each constructor creates the controls, tags them
 * with numeric ids through a dynamic property, and loads the given values last. OK runs the
 * dialog's own accept, which reads the controls into chosen_ before the base class ends the
 * dialog; Cancel goes straight to QDialog::reject, so chosen_ stays empty. The helpers in the
 * unnamed namespace are shared by both dialogs, and lookup by id relies on the tags they set.
 */
#include "dialogs/settings_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "format/calfile.h"
#include "platform/dialog_units.h"
#include "platform/gui_text.h"
#include "platform/help_window.h"

namespace {

constexpr const char* id_property = "control_id";
// The right edge of the Decorations group of Program Settings.
constexpr int decorations_right = 113 + 54;

QString caption(const char* what)
{
    // The macro must expand to a string literal, because it is joined with ": " at compile time.
    return QStringLiteral(DRAVIX_PRODUCT_NAME ": ") + QString::fromLatin1(what);
}

// Returns the widget with its own type, so a control can be created, tagged and used in one
// expression.
template <class W>
W* tagged(W* w, int id, const char* name)
{
    w->setProperty(id_property, id);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QWidget* find_control(const QObject* dialog, int id)
{
    // Looks at direct children only, which is enough because the dialog itself is the parent of
    // every tagged control, including those drawn inside a group box.
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // A child without the property reads as 0, so 0 must not be used as a control id.
        if (w && w->property(id_property).toInt() == id)
            return w;
    }
    return nullptr;
}

// Check marks here take more room than the sizes allow for: a check box or
// radio button is widened to show its whole text, up to the next control
// or the edge of its group at `right`.
void fit_width(QWidget* w, int right)
{
    // Reads the position already set, so setGeometry has to come first. The Tool Bar box starts at
    // 116 and may reach 167: up to 51 units instead of its 41.
    const int wanted = std::min(w->sizeHint().width(), right - w->x());
    if (w->width() < wanted)
        w->resize(wanted, w->height());
}

// OK, Cancel and Help, in the column at the right of both dialogs.
template <class D>
void add_buttons(D* dialog, const dialog_units_c& du)
{
    auto* ok = tagged(new QPushButton(QStringLiteral("OK"), dialog), D::id_ok, "ok_button");
    // Enter pressed in the title field or on a radio button therefore triggers OK.
    ok->setDefault(true);
    ok->setGeometry(du.rect(116, 6, 50, 14));
    auto* cancel = tagged(new QPushButton(QStringLiteral("Cancel"), dialog), D::id_cancel, "cancel_button");
    cancel->setGeometry(du.rect(116, 24, 50, 14));
    auto* help = tagged(new QPushButton(QStringLiteral("Help"), dialog), D::id_help, "help_button");
    help->setGeometry(du.rect(116, 42, 50, 14));
    // D::accept is the override that fills chosen_.
    QObject::connect(ok, &QPushButton::clicked, dialog, &D::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, dialog, &D::cm_help);
}

// Modal to the main window only, so the help window opened from the
// dialog still takes the mouse and the keys.
void make_modal(QDialog* dialog)
{
    // Called from the constructors because a change of modality takes effect only when a window is
    // next shown.
    dialog->setWindowModality(Qt::WindowModal);
}

}  // namespace

// ---------------------------------------------------------------------------
// Program Settings

settings_program_dialog_c::settings_program_dialog_c(QWidget* parent, const program_settings_t& values)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("settings_program_dialog"));
    setWindowTitle(caption("Program Settings"));
    make_modal(this);
    const dialog_units_c du(font());

    // The box is a sibling of the buttons it frames, not their parent. Creating it before them
    // keeps it beneath them in the stacking order.
    const auto group = [this, &du](int id, const char* name, const char* text, int x, int y, int w, int h) {
        tagged(new QGroupBox(QString::fromLatin1(text), this), id, name)->setGeometry(du.rect(x, y, w, h));
    };
    // A radio button of a pair; `right` is where the next control or the
    // group's edge begins.
    const auto radio = [this, &du](QButtonGroup* set, int value, int id, const char* name, const char* text, int x,
                                   int y, int w, int h, int right) {
        auto* r = tagged(new QRadioButton(QString::fromLatin1(text), this), id, name);
        r->setGeometry(du.rect(x, y, w, h));
        fit_width(r, du.x(right));
        // The value becomes the button's id in the set; it must not be -1, which checkedId()
        // returns when nothing is checked.
        set->addButton(r, value);
    };
    const auto check = [this, &du](int id, const char* name, const char* text, int x, int y, int w, int h) {
        auto* c = tagged(new QCheckBox(QString::fromLatin1(text), this), id, name);
        c->setGeometry(du.rect(x, y, w, h));
        fit_width(c, du.x(decorations_right));
        return c;
    };

    // In the order of the Tab key.
    group(id_weekday_group, "weekday_group", "First weekday", 8, 8, 93, 22);
    // All six radio buttons share the dialog as parent, so without a separate set for each pair Qt
    // would let only one of the six be checked.
    weekday_ = new QButtonGroup(this);
    radio(weekday_, 1, id_monday, "monday_radio", "&Monday", 14, 17, 38, 12, 58);
    radio(weekday_, 0, id_sunday, "sunday_radio", "&Sunday", 58, 17, 38, 12, 101);
    group(id_week_group, "week_group", "Week view", 8, 37, 93, 22);
    week_ = new QButtonGroup(this);
    radio(week_, 0, id_2_column, "two_column_radio", "&2-column", 14, 46, 41, 12, 57);
    radio(week_, 1, id_3_column, "three_column_radio", "&3-column", 57, 46, 40, 12, 101);
    group(id_hour_group, "hour_group", "Hour Display", 8, 65, 93, 23);
    hour_ = new QButtonGroup(this);
    // The ids follow the setting and not the position: the left button is 1 here, as in the
    // weekday pair, but 0 in the week pair.
    radio(hour_, 1, id_24_hour, "hour_24_radio", "24-hour", 14, 75, 38, 12, 57);
    radio(hour_, 0, id_12_hour, "hour_12_radio", "12-hour", 57, 75, 38, 12, 101);
    group(id_decorations, "decorations_group", "Decorations", 113, 65, 54, 38);
    tool_bar_ = check(id_tool_bar, "tool_bar_check", "&Tool Bar", 116, 77, 41, 12);
    status_bar_ = check(id_status_bar, "status_bar_check", "&Status Bar", 116, 89, 47, 12);
    add_buttons(this, du);

    setFixedSize(du.size(177, 117));

    // Checking one button in each pair here ensures that accept() finds 0 or 1. The ids used must
    // match those given to radio() above, since button() returns null for an unknown id.
    weekday_->button(values.monday_first ? 1 : 0)->setChecked(true);
    week_->button(values.week_3column ? 1 : 0)->setChecked(true);
    hour_->button(values.hour_24 ? 1 : 0)->setChecked(true);
    tool_bar_->setChecked(values.controlbar);
    status_bar_->setChecked(values.statusbar);
}

QWidget* settings_program_dialog_c::control(int id) const
{
    return find_control(this, id);
}

void settings_program_dialog_c::accept()
{
    program_settings_t v;
    v.monday_first = weekday_->checkedId() == 1;
    v.week_3column = week_->checkedId() == 1;
    v.hour_24 = hour_->checkedId() == 1;
    v.controlbar = tool_bar_->isChecked();
    v.statusbar = status_bar_->isChecked();
    // Stored before the base call, so that code reacting to the end of the dialog already finds
    // the result.
    chosen_ = v;
    QDialog::accept();
}

// Leaves the dialog open and chosen_ as it was.
void settings_program_dialog_c::cm_help()
{
    show_help_context(help_program_settings);
}

// ---------------------------------------------------------------------------
// Calendar Settings

settings_calendar_dialog_c::settings_calendar_dialog_c(QWidget* parent, const calendar_settings_t& values)
    : QDialog(parent), given_(values)
{
    setObjectName(QStringLiteral("settings_calendar_dialog"));
    setWindowTitle(caption("Calendar Settings"));
    make_modal(this);
    const dialog_units_c du(font());

    title_ = tagged(new QLineEdit(this), id_title, "title_field");
    title_->setGeometry(du.rect(5, 23, 101, 12));
    // The field owns its validator, which is deleted along with it.
    title_->setValidator(new utf8_length_validator_c(model_text_max, title_));
    auto* label = new QLabel(QStringLiteral("&Calendar title"), this);
    label->setGeometry(du.rect(6, 11, 60, 8));
    label->setBuddy(title_);
    add_buttons(this, du);

    setFixedSize(du.size(177, 63));

    title_->setText(from_model_text(given_.title));
}

// The caption label carries no id, so it cannot be found here.
QWidget* settings_calendar_dialog_c::control(int id) const
{
    return find_control(this, id);
}

void settings_calendar_dialog_c::accept()
{
    // An untouched title keeps its bytes, also those of an older calendar
    // that are not UTF-8.
    const QString text = title_->text();
    // Compares texts, not edits: a title that was changed and then typed back also keeps its given
    // bytes.
    const std::string title = text == from_model_text(given_.title) ? given_.title : to_model_text(text);
    chosen_ = calendar_settings_t{cut_text(title)};
    QDialog::accept();
}

void settings_calendar_dialog_c::cm_help()
{
    show_help_context(help_calendar_settings);
}
