/*
 * Lays out two fixed-size modal dialogs by hand and turns their controls back into plain values.
 * Each constructor builds the controls, tags them with numeric ids and fills them from the given
 * values; accept() reads them back, stores the result in chosen_ and only then closes. The program
 * dialog takes whatever its controls say. The calendar dialog passes its controls through
 * read_values() and then an optional commit callback, and a message from either keeps it open.
 * File-local helpers do the tagging, the lookup by id and the buttons shared by both dialogs.
 */
#include "dialogs/settings_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <map>
#include <set>

#include "format/calfile.h"
#include "platform/dialog_units.h"
#include "platform/gui_text.h"
#include "platform/help_window.h"
#include "platform/message_box.h"
#include "platform/secret_store.h"

namespace {

// The key under which tagged() stores a control's id and find_control() looks it up.
constexpr const char* id_property = "control_id";

// The macro has to expand to a string literal, because it is joined with the ": " at compile time.
QString caption(const char* what)
{
    return QStringLiteral(DRAVIX_PRODUCT_NAME ": ") + QString::fromLatin1(what);
}

// Gives `w` both its numeric id and its object name, and returns it with its own type so that a
// `new` can be wrapped in the call.
template <class W>
W* tagged(W* w, int id, const char* name)
{
    w->setProperty(id_property, id);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Looks at direct children only. A control inside a group box is found by passing that box as
// `dialog`.
QWidget* find_control(const QObject* dialog, int id)
{
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // A widget without the property reads as 0, so 0 must not be used as a control id: it
        // would match the first untagged child.
        if (w && w->property(id_property).toInt() == id)
            return w;
    }
    return nullptr;
}

// Widens `w` to show its whole text.
void fit_text(QWidget* w)
{
    // Only ever widens: a control that already has room keeps its width, and the height is left
    // alone.
    w->resize(std::max(w->width(), w->sizeHint().width()), w->height());
}

void move_right(QWidget* w, int by)
{
    w->move(w->x() + by, w->y());
}

// OK, Cancel and Help, in the column at the right of both dialogs.
template <class D>
void add_buttons(D* dialog, const dialog_units_c& du)
{
    // `D` must supply id_ok, id_cancel, id_help, accept() and cm_help(). The buttons become direct
    // children of the dialog, where find_control() reaches them.
    auto* ok = tagged(new QPushButton(QStringLiteral("OK"), dialog), D::id_ok, "ok_button");
    ok->setDefault(true);
    ok->setGeometry(du.rect(116, 6, 50, 14));
    auto* cancel = tagged(new QPushButton(QStringLiteral("Cancel"), dialog), D::id_cancel, "cancel_button");
    cancel->setGeometry(du.rect(116, 24, 50, 14));
    auto* help = tagged(new QPushButton(QStringLiteral("Help"), dialog), D::id_help, "help_button");
    help->setGeometry(du.rect(116, 42, 50, 14));
    // Connected to the dialog's own accept(), which collects the values before it closes. Cancel
    // goes straight to QDialog::reject and leaves chosen_ empty.
    QObject::connect(ok, &QPushButton::clicked, dialog, &D::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, dialog, &D::cm_help);
}

// Modal to the main window only, so the help window opened from the
// dialog still takes the mouse and the keys.
void make_modal(QDialog* dialog)
{
    // Must be set before the dialog is shown: Qt does not apply a new modality to a window that is
    // already visible.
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
    // Made from the dialog's own font, so the places below follow its size.
    const dialog_units_c du(font());

    // The box is a sibling of the choices it frames, not their parent. It has to be created before
    // them, or it would lie on top of them.
    const auto group = [this, &du](int id, const char* name, const char* text, int x, int y, int w, int h) {
        tagged(new QGroupBox(QString::fromLatin1(text), this), id, name)->setGeometry(du.rect(x, y, w, h));
    };
    // `value` becomes the button's id in its set, which accept() reads back through checkedId().
    const auto radio = [this, &du](QButtonGroup* set, int value, int id, const char* name, const char* text, int x,
                                   int y, int w, int h) {
        auto* r = tagged(new QRadioButton(QString::fromLatin1(text), this), id, name);
        r->setGeometry(du.rect(x, y, w, h));
        // All six radio buttons have the dialog as parent, so without a set for each pair Qt would
        // treat them as one exclusive group and allow a single choice among the six.
        set->addButton(r, value);
    };
    const auto check = [this, &du](int id, const char* name, const char* text, int x, int y, int w, int h) {
        auto* c = tagged(new QCheckBox(QString::fromLatin1(text), this), id, name);
        c->setGeometry(du.rect(x, y, w, h));
        return c;
    };

    // In the order of the Tab key.
    group(id_weekday_group, "weekday_group", "First weekday", 8, 8, 93, 22);
    weekday_ = new QButtonGroup(this);
    radio(weekday_, 1, id_monday, "monday_radio", "&Monday", 14, 17, 38, 12);
    radio(weekday_, 0, id_sunday, "sunday_radio", "&Sunday", 58, 17, 38, 12);
    group(id_week_group, "week_group", "Week view", 8, 37, 93, 22);
    week_ = new QButtonGroup(this);
    radio(week_, 0, id_2_column, "two_column_radio", "&2-column", 14, 46, 41, 12);
    radio(week_, 1, id_3_column, "three_column_radio", "&3-column", 57, 46, 40, 12);
    group(id_hour_group, "hour_group", "Hour Display", 8, 65, 93, 23);
    hour_ = new QButtonGroup(this);
    radio(hour_, 1, id_24_hour, "hour_24_radio", "24-hour", 14, 75, 38, 12);
    radio(hour_, 0, id_12_hour, "hour_12_radio", "12-hour", 57, 75, 38, 12);
    group(id_decorations, "decorations_group", "Decorations", 113, 65, 54, 38);
    tool_bar_ = check(id_tool_bar, "tool_bar_check", "&Tool Bar", 116, 77, 41, 12);
    status_bar_ = check(id_status_bar, "status_bar_check", "Status &Bar", 116, 89, 47, 12);
    add_buttons(this, du);
    // Comes after add_buttons() because it also moves the three buttons, and looks up each control
    // without a null check.
    make_room_for_texts(du);

    // button() finds a choice by the value given to radio(), so each set needs both a 1 and a 0.
    weekday_->button(values.monday_first ? 1 : 0)->setChecked(true);
    week_->button(values.week_3column ? 1 : 0)->setChecked(true);
    hour_->button(values.hour_24 ? 1 : 0)->setChecked(true);
    tool_bar_->setChecked(values.controlbar);
    status_bar_->setChecked(values.statusbar);
}

void settings_program_dialog_c::make_room_for_texts(const dialog_units_c& du)
{
    // The places keep the table's where the texts fit. Where they do not,
    // the right choice of a pair moves right, the three groups widen alike,
    // and the column of Decorations and the buttons moves over with them.
    const int gap = du.x(4);
    // The right edge of the three groups as laid out: they start at 8 and are 93 wide. It only
    // grows from here.
    int groups_right = du.x(8 + 93);
    const std::pair<int, int> pairs[] = {{id_monday, id_sunday}, {id_2_column, id_3_column}, {id_24_hour, id_12_hour}};
    for (const auto& [left_id, right_id] : pairs) {
        QWidget* left = control(left_id);
        QWidget* right = control(right_id);
        fit_text(left);
        fit_text(right);
        // Moves the right choice just far enough to leave the gap. In dialog units, "Monday" at 14
        // and 38 wide ends at 52; with the gap of 4 that is 56, short of 58, so "Sunday" stays.
        // Were it 44 wide, the sum would be 62 and "Sunday" would move by 4.
        move_right(right, std::max(0, left->x() + left->width() + gap - right->x()));
        // The widest pair decides for all three groups, so their right edges stay in line.
        groups_right = std::max(groups_right, right->x() + right->width() + gap);
    }
    for (int id : {id_weekday_group, id_week_group, id_hour_group})
        control(id)->resize(groups_right - control(id)->x(), control(id)->height());
    // The column at the right starts at 113, which is 12 beyond the groups' usual edge of 101. If
    // the groups grow to 110, it moves by 110 + 12 - 113 = 9 units.
    const int shift = std::max(0, groups_right + du.x(12) - du.x(113));
    for (int id : {id_decorations, id_tool_bar, id_status_bar, id_ok, id_cancel, id_help})
        move_right(control(id), shift);

    // Measured after the shift, so the edges compared below are already the final ones.
    QWidget* decorations = control(id_decorations);
    int decorations_right = decorations->x() + decorations->width();
    for (int id : {id_tool_bar, id_status_bar}) {
        fit_text(control(id));
        decorations_right = std::max(decorations_right, control(id)->x() + control(id)->width() + du.x(3));
    }
    decorations->resize(decorations_right - decorations->x(), decorations->height());
    // Decorations normally ends at 113 + 54 = 167, and 10 of margin gives the usual width of 177.
    // The second term takes over when a long check box text has widened the group further than the
    // shift did.
    setFixedSize(std::max(du.x(177) + shift, decorations_right + du.x(10)), du.y(117));
}

// One level is enough here, since every tagged control of this dialog is its direct child.
QWidget* settings_program_dialog_c::control(int id) const
{
    return find_control(this, id);
}

void settings_program_dialog_c::accept()
{
    program_settings_t v;
    // checkedId() gives the value passed to radio(): 1 for Monday, 0 for Sunday. The two sets
    // below work alike.
    v.monday_first = weekday_->checkedId() == 1;
    v.week_3column = week_->checkedId() == 1;
    v.hour_24 = hour_->checkedId() == 1;
    v.controlbar = tool_bar_->isChecked();
    v.statusbar = status_bar_->isChecked();
    // Stored before the base class closes the dialog, so that whoever is told of the closing by
    // its signals already finds the values.
    chosen_ = v;
    QDialog::accept();
}

void settings_program_dialog_c::cm_help()
{
    show_help_context(help_program_settings);
}

// ---------------------------------------------------------------------------
// Calendar Settings

settings_calendar_dialog_c::settings_calendar_dialog_c(QWidget* parent, const calendar_settings_t& values,
                                                       commit_t commit)
    : QDialog(parent), given_(values), commit_(std::move(commit))
{
    setObjectName(QStringLiteral("settings_calendar_dialog"));
    setWindowTitle(caption("Calendar Settings"));
    make_modal(this);
    const dialog_units_c du(font());

    title_ = tagged(new QLineEdit(this), id_title, "title_field");
    title_->setGeometry(du.rect(5, 23, 101, 12));
    // Owned by the field, as its child. It limits typing only: Qt does not validate text put in
    // with setText().
    title_->setValidator(new utf8_length_validator_c(model_text_max, title_));
    auto* label = new QLabel(QStringLiteral("&Calendar title"), this);
    label->setGeometry(du.rect(6, 11, 60, 8));
    label->setBuddy(title_);
    // Tab follows the order of creation: the title, the three buttons, then the sharing part.
    add_buttons(this, du);
    make_sharing_part(du);

    // The title's part keeps its place; the sharing part lies below it.
    setFixedSize(du.size(300, 226));

    // read_values() repeats this conversion to tell whether the title was edited, so the two must
    // stay the same.
    title_->setText(from_model_text(given_.title));
}

// Builds the sharing controls inside their group box and fills them from given_. All are created
// even when the calendar cannot share, so the member pointers are set either way.
void settings_calendar_dialog_c::make_sharing_part(const dialog_units_c& du)
{
    sharing_ = tagged(new QGroupBox(QStringLiteral("Sharing"), this), id_sharing_group, "sharing_group");
    sharing_->setGeometry(du.rect(5, 62, 290, 146));
    // Positions inside the group box.
    QLabel* l = nullptr;  // the last field's label
    // Makes a field with its label at the left and leaves the label in `l`, which the next call
    // overwrites. The field starts where the label's width ends: for the URL at 6 + 48 = 54.
    const auto field = [this, &du, &l](int id, const char* name, const char* text, int y, int x, int label_w, int w) {
        auto* edit = tagged(new QLineEdit(sharing_), id, name);
        edit->setGeometry(du.rect(x + label_w, y, w, 12));
        l = new QLabel(QString::fromLatin1(text), sharing_);
        l->setGeometry(du.rect(x, y + 2, label_w, 8));
        l->setBuddy(edit);
        return edit;
    };
    // One server, either published to or kept in step with.
    const auto choice = [this, &du](int id, const char* name, const char* text, int y) {
        auto* r = tagged(new QRadioButton(QString::fromLatin1(text), sharing_), id, name);
        r->setGeometry(du.rect(6, y, 278, 10));
        return r;
    };
    publish_choice_ = choice(id_publish_choice, "publish_choice", "&Publish this calendar to a server calendar", 10);
    sync_choice_ = choice(id_sync_choice, "sync_choice", "&Keep this calendar in step with a server calendar", 20);
    // Lets one choice switch the other off. The group itself draws nothing.
    auto* kinds = new QButtonGroup(sharing_);
    kinds->addButton(publish_choice_);
    kinds->addButton(sync_choice_);
    publish_url_ = field(id_publish_url, "publish_url_field", "Publish &URL", 32, 6, 48, 230);
    publish_url_->setPlaceholderText(QStringLiteral("https://server/user/calendar/"));
    // Must be taken before the next call of field() replaces `l`. This label is kept because its
    // text changes with the choice.
    url_label_ = l;
    publish_user_ = field(id_publish_user, "publish_user_field", "Us&er", 48, 6, 48, 80);
    publish_password_ = field(id_publish_password, "publish_password_field", "Pass&word", 48, 140, 40, 98);
    publish_password_->setEchoMode(QLineEdit::Password);
    // The field starts empty even if a password is stored; left empty, it is handed on as "",
    // meaning no change.
    publish_password_->setPlaceholderText(QStringLiteral("unchanged"));
    // Connected before the choice is set from the given values below, so that a calendar kept in
    // step gets the right label from the start. Both texts keep U as their access key.
    connect(sync_choice_, &QRadioButton::toggled, this, [this](bool sync) {
        url_label_->setText(sync ? QStringLiteral("Server &URL") : QStringLiteral("Publish &URL"));
    });

    auto* subs_label = new QLabel(QStringLiteral("Su&bscriptions"), sharing_);
    subs_label->setGeometry(du.rect(6, 64, 100, 8));
    // `columns` is the last enumerator and so counts the columns before it, here 4. A new column
    // has to go ahead of it and needs a header text as well.
    subscriptions_ = tagged(new QTableWidget(0, columns, sharing_), id_subscriptions, "subscriptions_table");
    subscriptions_->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("URL"), QStringLiteral("User"), QStringLiteral("Password")});
    subscriptions_->horizontalHeader()->setSectionResizeMode(column_url, QHeaderView::Stretch);
    subscriptions_->verticalHeader()->hide();
    subscriptions_->setSelectionBehavior(QAbstractItemView::SelectRows);
    subscriptions_->setGeometry(du.rect(6, 74, 230, 54));
    subs_label->setBuddy(subscriptions_);
    auto* add = tagged(new QPushButton(QStringLiteral("&Add"), sharing_), id_add_subscription, "add_button");
    add->setGeometry(du.rect(240, 74, 44, 14));
    auto* remove = tagged(new QPushButton(QStringLiteral("&Remove"), sharing_), id_remove_subscription,
                          "remove_button");
    remove->setGeometry(du.rect(240, 92, 44, 14));
    connect(add, &QPushButton::clicked, this, &settings_calendar_dialog_c::add_subscription);
    connect(remove, &QPushButton::clicked, this, &settings_calendar_dialog_c::remove_subscription);

    note_ = tagged(new QLabel(sharing_), id_sharing_note, "sharing_note");
    note_->setGeometry(du.rect(6, 132, 278, 10));

    // Set before the early return, so that one choice is checked even when there are no sharing
    // settings.
    publish_choice_->setChecked(true);
    // The search covers everything nested in the group box, the table's buttons included. The note
    // stays enabled so that its reason is readable, and the title outside the box can still be
    // edited.
    if (!given_.sharing) {
        // The controls stay visible, to show what would be there.
        for (QWidget* w : sharing_->findChildren<QWidget*>())
            if (w != note_)
                w->setEnabled(false);
        note_->setText(QString::fromStdString(given_.sharing_note));
        return;
    }
    const sharing_settings_t& s = *given_.sharing;
    // A URL to keep in step with decides, by the same rule as own_server().
    const bool synced = !s.sync.url.empty();
    sync_choice_->setChecked(synced);
    const sharing_server_t& server = synced ? s.sync : s.publish;
    publish_url_->setText(QString::fromStdString(server.url));
    publish_user_->setText(QString::fromStdString(server.user));
    for (std::size_t i = 0; i < s.subscriptions.size(); ++i)
        set_subscription(static_cast<int>(i), s.subscriptions[i]);
}

// Takes only what the table shows. The CA file has no column, so read_values() has to recover it
// from given_.
void settings_calendar_dialog_c::set_subscription(int row, const subscription_t& sub, const std::string& password)
{
    // Rows skipped by a high `row` are made too but hold no items; cell() reads those as empty.
    if (row >= subscriptions_->rowCount())
        subscriptions_->setRowCount(row + 1);
    // The table owns the items and deletes the ones they replace, so a row can be filled again.
    subscriptions_->setItem(row, column_name, new QTableWidgetItem(QString::fromStdString(sub.name)));
    subscriptions_->setItem(row, column_url, new QTableWidgetItem(QString::fromStdString(sub.server.url)));
    subscriptions_->setItem(row, column_user, new QTableWidgetItem(QString::fromStdString(sub.server.user)));
    // A password is never shown: a field that echoes dots.
    auto* pw = new QLineEdit;
    pw->setObjectName(QStringLiteral("subscription_password"));
    pw->setEchoMode(QLineEdit::Password);
    pw->setFrame(false);
    pw->setPlaceholderText(QStringLiteral("unchanged"));
    pw->setText(QString::fromStdString(password));
    // The table takes ownership of the field. The password lives in this widget and not in an
    // item, which is why cell() treats its column differently.
    subscriptions_->setCellWidget(row, column_password, pw);
}

void settings_calendar_dialog_c::add_subscription()
{
    // The count is the index one past the last row, so set_subscription() appends a row there.
    const int row = subscriptions_->rowCount();
    set_subscription(row, subscription_t{});
    subscriptions_->setCurrentCell(row, column_name);
    // Opens the name for typing at once. The item exists because set_subscription() has just made
    // it.
    subscriptions_->editItem(subscriptions_->item(row, column_name));
}

void settings_calendar_dialog_c::remove_subscription()
{
    // -1 when the table has no current cell; then nothing is removed.
    const int row = subscriptions_->currentRow();
    if (row >= 0)
        subscriptions_->removeRow(row);
}

// Text comes back without blanks at its ends, a password exactly as typed, since blanks may belong
// to it. A missing item or widget gives "".
std::string settings_calendar_dialog_c::cell(int row, int column) const
{
    if (column == column_password) {
        const auto* pw = qobject_cast<const QLineEdit*>(subscriptions_->cellWidget(row, column));
        return pw ? pw->text().toStdString() : std::string();
    }
    const QTableWidgetItem* item = subscriptions_->item(row, column);
    return item ? item->text().trimmed().toStdString() : std::string();
}

// Returns "" when the values are acceptable, else the first objection found. On refusal `v` may be
// half filled and must not be used; v.sharing is set only at the very end.
std::string settings_calendar_dialog_c::read_values(calendar_settings_t& v) const
{
    // An untouched title keeps its bytes, also those of an older calendar
    // that are not UTF-8.
    const QString text = title_->text();
    // Compares what is displayed, not the bytes: if the field still shows what the given title
    // converts to, the given bytes are kept instead of being converted back.
    const std::string title = text == from_model_text(given_.title) ? given_.title : to_model_text(text);
    v.title = cut_text(title);
    v.sharing_note = given_.sharing_note;
    // Without sharing settings only the title counts, and v.passwords stays empty.
    if (!given_.sharing)
        return {};
    // Starts from a copy, so whatever the dialog does not edit is carried over.
    sharing_settings_t s = *given_.sharing;
    // The server's CA file stays when its URL does; it is edited in the file.
    sharing_server_t server;
    server.url = publish_url_->text().trimmed().toStdString();
    server.user = publish_user_->text().trimmed().toStdString();
    // Both former servers are tried, so that switching between publishing and keeping in step at
    // the same URL keeps the CA file. Any change to the URL's text drops it.
    for (const sharing_server_t* old : {&s.publish, &s.sync})
        if (!old->url.empty() && old->url == server.url)
            server.ca_file = old->ca_file;
    const bool sync = sync_choice_->isChecked();
    // The server not chosen is cleared. own_server() goes by whether the sync URL is empty, so a
    // leftover there would win over the publish URL.
    s.publish = sync ? sharing_server_t{} : server;
    s.sync = sync ? server : sharing_server_t{};
    // Entry 0 is made even when nothing was typed, so that the subscriptions' passwords start at
    // index 1.
    v.passwords.assign(1, publish_password_->text().toStdString());
    // All three fields empty is allowed and means no server. Only a user or password without a URL
    // is refused.
    if (server.url.empty() && (!server.user.empty() || !v.passwords[0].empty()))
        return sync ? "Enter the URL of the server calendar to keep in step with, or clear the user and password "
                      "beside it."
                    : "Enter the URL to publish to, or clear the user and password beside it.";
    if (!v.passwords[0].empty() && server.user.empty())
        return sync ? "A password for the server calendar needs a user." : "A password for publishing needs a user.";

    // The CA file of a kept subscription stays; it is edited in the file.
    const std::vector<subscription_t> old = s.subscriptions;
    // The former list was copied just above, as it is still needed to look up CA files while the
    // new one is built.
    s.subscriptions.clear();
    std::set<std::string> names;
    for (int row = 0; row < subscriptions_->rowCount(); ++row) {
        subscription_t sub;
        sub.name = cell(row, column_name);
        sub.server.url = cell(row, column_url);
        sub.server.user = cell(row, column_user);
        const std::string password = cell(row, column_password);
        // Counted from 1 for the reader: row 0 is "Subscription 1". Used while there is no name to
        // quote.
        const std::string which = "Subscription " + std::to_string(row + 1);
        if (sub.name.empty())
            return which + " needs a name.";
        if (!is_subscription_name(sub.name))
            return "The subscription name \"" + sub.name +
                   "\" may hold only letters, digits, '-', '_' and '.' (not first), at most 64 of them.";
        // insert() reports false for a name already in the set. Names compare exactly, so "Work"
        // and "work" count as two.
        if (!names.insert(sub.name).second)
            return "Two subscriptions are named \"" + sub.name + "\".";
        if (sub.server.url.empty())
            return "Subscription \"" + sub.name + "\" needs the URL of a calendar.";
        if (!password.empty() && sub.server.user.empty())
            return "The password of subscription \"" + sub.name + "\" needs a user.";
        // Name and URL must both match a former subscription for its CA file to carry over.
        for (const subscription_t& o : old)
            if (o.name == sub.name && o.server.url == sub.server.url)
                sub.server.ca_file = o.server.ca_file;
        s.subscriptions.push_back(std::move(sub));
        // Added even when empty, to keep the i-th subscription's password at index 1 + i.
        v.passwords.push_back(password);
    }
    // One user at one host has one password in the secret store.
    std::map<QString, std::string> typed;
    // With two subscriptions there are three passwords: 0 belongs to the calendar's own server, 1
    // and 2 to subscriptions 0 and 1.
    for (std::size_t i = 0; i < v.passwords.size(); ++i) {
        const sharing_server_t& at = i == 0 ? own_server(s) : s.subscriptions[i - 1].server;
        if (v.passwords[i].empty())
            continue;
        const QString key = secret_store_c::key_of(at.url, at.user);
        // emplace() leaves an existing entry alone and returns it, so the first password typed for
        // a key is what later ones are compared with. Typing the same one twice is accepted.
        const auto [it, added] = typed.emplace(key, v.passwords[i]);
        if (!added && it->second != v.passwords[i])
            return "Two different passwords are typed for " + key.toStdString() + ".";
    }
    // Moved only now, because `s` is still read by the password check above.
    v.sharing = std::move(s);
    return {};
}

QWidget* settings_calendar_dialog_c::control(int id) const
{
    // The title and the buttons are children of the dialog, the sharing controls children of the
    // group box, so two searches are needed.
    if (QWidget* w = find_control(this, id))
        return w;
    return sharing_ ? find_control(sharing_, id) : nullptr;
}

void settings_calendar_dialog_c::accept()
{
    calendar_settings_t v;
    std::string refused = read_values(v);
    // Runs only on values that passed read_values(), and only if a callback was given. Its message
    // is handled like one from read_values().
    if (refused.empty() && commit_)
        refused = commit_(v);
    if (!refused.empty()) {
        message_box(this, QString::fromStdString(refused), mb_icon::warning, mb_buttons::ok);
        // Returning without QDialog::accept() keeps the dialog open with everything typed, and
        // chosen_ stays empty.
        return;
    }
    // Moved only after commit_ has read `v`, and before the dialog closes.
    chosen_ = std::move(v);
    QDialog::accept();
}

void settings_calendar_dialog_c::cm_help()
{
    show_help_context(help_calendar_settings);
}
