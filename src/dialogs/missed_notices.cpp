/*
 * Keeps at most one open window that lists due notices and answers them together. add() finds or
 * makes the window and appends entries to a table model; the buttons then walk those entries,
 * change the appointments and end in finish(), which hides the window and schedules its deletion.
 * Entries hold raw pointers to records, so each action first gathers the records the book holds
 * now and touches an entry only if its address and serial number still match. Both the frame's
 * current book and the remembered one must agree before that.
 */
#include "dialogs/missed_notices.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "datetime/clock.h"
#include "model/calendar.h"
#include "platform/dialog_units.h"
#include "platform/gui_text.h"
#include "platform/help_window.h"
#include "platform/view_context.h"

namespace {

// The QPointer becomes null by itself when the list is destroyed, whether by deleteLater() or
// together with the frame, so nothing has to reset it.
QPointer<missed_notices_dialog_c>& current()
{
    static QPointer<missed_notices_dialog_c> list;
    return list;
}

// The records of a book and of the books it includes: what an entry is
// checked against before anything is read through its pointer.
void collect_records(const calendar_c& book, std::unordered_set<const appointment_c*>& records)
{
    for (const one_time_appointment_c* r : book.onetime)
        records.insert(r);
    for (const recurring_appointment_c* r : book.repeating)
        records.insert(r);
    // Included books may include others, hence the recursion; an entry without a book adds
    // nothing.
    for (const auto& entry : book.includes.entries())
        if (entry->book)
            collect_records(*entry->book, records);
}

}  // namespace

// The listed notices, with their texts as they were when listed.
class missed_notices_model_c : public QAbstractTableModel {
public:
    // The record pointer may outlive its appointment. Look it up among the collected records
    // first, then compare the serial, and only then read anything else through it.
    struct entry_t {
        appointment_c* record;
        std::uint64_t serial;  // tells a record that took the old one's place from it
        std::time_t notice_time;
        std::time_t start;
        QString when;
        QString what;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no child rows, so a valid parent gets 0.
        return parent.isValid() ? 0 : static_cast<int>(entries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const entry_t& e = entries[static_cast<std::size_t>(index.row())];
        return index.column() == 0 ? e.when : e.what;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return section == 0 ? QStringLiteral("When") : QStringLiteral("What");
    }

    void append(std::vector<entry_t> more)
    {
        // An empty batch must stop here: the last row announced below would lie before the first.
        if (more.empty())
            return;
        const int first = static_cast<int>(entries.size());
        // The last row is inclusive: with 3 entries present and 2 more, rows 3 to 4 are announced.
        beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
        entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        endInsertRows();
    }
    // Keeps the entries for which `keep` is true.
    template <class F>
    void keep_only(F&& keep)
    {
        // The entries to drop may be scattered, so the whole model is reset instead of announcing
        // single rows. std::remove_if calls the predicate exactly once for each entry;
        // cm_postpone_all relies on this, as its predicate also postpones.
        beginResetModel();
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](entry_t& e) { return !keep(e); }),
                      entries.end());
        endResetModel();
    }

    // Read directly by the dialog, but changed only through append() and keep_only(), which tell
    // the view about it.
    std::vector<entry_t> entries;
};

missed_notices_dialog_c::missed_notices_dialog_c(view_context_c* frame)
    : frame_(frame), book_(frame->book()), model_(new missed_notices_model_c(this))
{
    setObjectName(QStringLiteral("missed_notices"));
    setModal(false);
    setWindowTitle(frame_->program_name() + QStringLiteral(": More Notices"));

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setWordWrap(true);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("notices"));
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    complete_ = new QPushButton(QStringLiteral("&Complete All"), this);
    complete_->setObjectName(QStringLiteral("complete_all"));
    postpone_ = new QPushButton(QStringLiteral("&Postpone All"), this);
    postpone_->setObjectName(QStringLiteral("postpone_all"));
    help_ = new QPushButton(QStringLiteral("Help"), this);
    help_->setObjectName(QStringLiteral("help"));
    auto* explanation = new QLabel(
        QStringLiteral("Complete All marks each one-time appointment of this calendar completed and closes the "
                       "others' notices. Postpone All postpones each notice that can be postponed; the others stay "
                       "listed."),
        this);
    explanation->setWordWrap(true);
    // Push buttons in a QDialog are auto-default unless told otherwise; Enter would then press one
    // and answer the whole list by accident.
    for (QPushButton* b : {complete_, postpone_, help_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(complete_, &QPushButton::clicked, this, &missed_notices_dialog_c::cm_complete_all);
    connect(postpone_, &QPushButton::clicked, this, &missed_notices_dialog_c::cm_postpone_all);
    connect(help_, &QPushButton::clicked, this, &missed_notices_dialog_c::cm_help);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(complete_);
    buttons->addWidget(postpone_);
    buttons->addStretch();
    buttons->addWidget(help_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(table_, 1);
    layout->addWidget(explanation);
    layout->addLayout(buttons);
    const dialog_units_c du(font());
    resize(du.size(280, 170));

    frame_->register_book_window(this, [this] { dismiss(); });
    // Not the frame's child: it goes when the frame goes.
    connect(frame_->frame_window(), &QObject::destroyed, this, [this] { delete this; });
}

missed_notices_dialog_c::~missed_notices_dialog_c() = default;

missed_notices_dialog_c* missed_notices_dialog_c::open_list()
{
    // A list that is finishing still exists until its deferred deletion runs. It counts as none,
    // so that new notices do not land in a hidden window.
    missed_notices_dialog_c* list = current();
    return list && !list->closing_ ? list : nullptr;
}

missed_notices_dialog_c* missed_notices_dialog_c::add(view_context_c* frame,
                                                      const std::vector<missed_notice_t>& notices)
{
    missed_notices_dialog_c* list = open_list();
    // Entries of different books never share a list: the old one is dismissed with its
    // appointments untouched, and the pointer in current() is overwritten by its successor below.
    if (list && list->book_ != frame->book()) {
        list->dismiss();
        list = nullptr;
    }
    const bool made = !list;
    if (made) {
        list = new missed_notices_dialog_c(frame);
        current() = list;
    }
    list->append(notices);
    // Only a new list is placed and shown; one that is already open stays where the user has moved
    // it.
    if (made) {
        list->move(notice_dialog_c::next_position(notice_dialog_c::notice_area(frame), list->frameGeometry().size(),
                                                  notice_dialog_c::taken_places(list)));
        list->show();
    }
    return list;
}

void missed_notices_dialog_c::append(const std::vector<missed_notice_t>& notices)
{
    std::vector<missed_notices_model_c::entry_t> more;
    more.reserve(notices.size());
    for (const missed_notice_t& n : notices) {
        // The records must be alive here. The start and both texts are copied now, so the table
        // never has to read the appointment again.
        const std::time_t start = occurrence_of_notice(*n.appointment, n.notice_time);
        more.push_back({n.appointment, n.appointment->serial(), n.notice_time, start,
                        notice_dialog_c::when_text(start, n.appointment->all_day()),
                        from_model_text(std::string(n.appointment->summary()))});
    }
    model_->append(std::move(more));
    update_texts();
}

void missed_notices_dialog_c::update_texts()
{
    const int n = count();
    heading_->setText(n == 1 ? QStringLiteral("One more notice is due:")
                             : QStringLiteral("%1 more notices are due:").arg(n));
    table_->resizeColumnToContents(0);
    // Postpone All is offered while it would postpone at least one.
    bool any = false;
    // The book pointers are compared before the book is read, since a replaced book must not be
    // searched.
    if (frame_->book() == book_ && book_) {
        std::unordered_set<const appointment_c*> records;
        collect_records(*book_, records);
        const std::time_t moment = now();
        // The tests run from left to right: address, serial, then the appointment itself. The
        // first match is enough. The result holds for this moment only, so cm_postpone_all tests
        // every entry again.
        for (const auto& e : model_->entries)
            if (records.count(e.record) && e.record->serial() == e.serial && can_postpone(*e.record, e.start, moment)) {
                any = true;
                break;
            }
    }
    postpone_->setEnabled(any);
}

int missed_notices_dialog_c::count() const
{
    return static_cast<int>(model_->entries.size());
}

QString missed_notices_dialog_c::when_text(int row) const
{
    // at() throws std::out_of_range for a row outside the list, a negative one included.
    return model_->entries.at(static_cast<std::size_t>(row)).when;
}

QString missed_notices_dialog_c::what_text(int row) const
{
    return model_->entries.at(static_cast<std::size_t>(row)).what;
}

std::time_t missed_notices_dialog_c::earliest_notice() const
{
    // Zero means that no time has been found yet, and is also the answer for an empty list. Later
    // batches may bring earlier times, so all entries are scanned: 900, 600, 700 gives 600.
    std::time_t earliest = 0;
    for (const auto& e : model_->entries)
        if (earliest == 0 || e.notice_time < earliest)
            earliest = e.notice_time;
    return earliest;
}

void missed_notices_dialog_c::cm_complete_all()
{
    if (closing_)
        return;
    // If the frame shows another book by now, no appointment is changed, but the list still
    // closes.
    if (frame_->book() == book_ && book_) {
        std::unordered_set<const appointment_c*> records;
        collect_records(*book_, records);
        // As each notice's Complete; for a series or an included appointment, Ok.
        for (const auto& e : model_->entries)
            if (records.count(e.record) && e.record->serial() == e.serial && !e.record->is_recurring() &&
                !e.record->is_readonly())
                e.record->set_status(STATUS_CLOSED);
    }
    finish(true);
}

void missed_notices_dialog_c::cm_postpone_all()
{
    if (closing_)
        return;
    if (frame_->book() != book_ || !book_) {
        finish(false);
        return;
    }
    std::unordered_set<const appointment_c*> records;
    collect_records(*book_, records);
    // One moment serves all entries, so that they are judged alike however long the loop takes.
    const std::time_t moment = now();
    // Postponed ones leave the list, and so do records deleted meanwhile;
    // the rest must still be answered.
    model_->keep_only([&](const missed_notices_model_c::entry_t& e) {
        if (!records.count(e.record) || e.record->serial() != e.serial)
            return false;
        if (!can_postpone(*e.record, e.start, moment))
            return true;
        postpone_notice(*e.record, moment);
        return false;
    });
    // With nothing left to answer the window closes; otherwise it stays for the remaining entries,
    // with a new heading and button state.
    if (count() == 0) {
        finish(true);
        return;
    }
    update_texts();
    frame_->repaint_view();
}

void missed_notices_dialog_c::cm_help()
{
    show_help_context(help_appointment_notice);
}

void missed_notices_dialog_c::dismiss()
{
    finish(false);
}

void missed_notices_dialog_c::finish(bool repaint)
{
    if (closing_)
        return;
    // Set before anything else: repeated calls then return at once, closeEvent() lets the window
    // go, and open_list() no longer offers it while the view is redrawn.
    closing_ = true;
    hide();
    if (repaint)
        frame_->repaint_view();
    // This runs inside the click handler of one of the window's own buttons, so the object must
    // survive until control is back in the event loop.
    deleteLater();
}
