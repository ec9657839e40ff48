#include "app/edit_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/command_router.h"
#include "app/commands.h"
#include "datetime/clock.h"
#include "dialogs/appointment_editor.h"
#include "dialogs/find_dialog.h"
#include "format/paste_text.h"
#include "model/calendar.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"
#include "views/view_host.h"

namespace {

constexpr int week_days = 7;

// What Clear All finds in a range: the serial numbers of the book's own
// one-time appointments, and how many other occurrences (recurring ones,
// those of included books) stay. The search returns records of included
// books equal to one of ours too: only a record the one-time list itself
// holds counts as ours.
struct clear_set_t {
    std::vector<std::uint64_t> own;
    std::size_t kept = 0;
};

clear_set_t find_clear_set(calendar_c& book, const day_range_t& range)
{
    clear_set_t found;
    book.reset_search();
    std::time_t when = 0;
    for (appointment_c* r = book.find_next(range.first, when); r && when <= range.last;
         r = book.find_next(when, when)) {
        if (book.onetime.holds(r))
            found.own.push_back(r->serial());
        else
            ++found.kept;
    }
    return found;
}

// Removes the book's own one-time appointments of these serial numbers
// that are still there: the records are found again after the question,
// whose event loop may have let the book change.
void remove_own_one_time(calendar_c& book, std::vector<std::uint64_t> serials)
{
    std::sort(serials.begin(), serials.end());
    std::vector<const one_time_appointment_c*> going;
    for (const one_time_appointment_c* r : book.onetime)
        if (std::binary_search(serials.begin(), serials.end(), r->serial()))
            going.push_back(r);
    for (const one_time_appointment_c* r : going) {
        book.onetime.remove(r);
        book.onetime.forget_last_found();
    }
}

// The day view's question: how many of what it shows go, and that the
// others stay; without any to go, what it says instead of asking.
QString clear_day_text(const clear_set_t& found)
{
    QString text;
    if (found.own.empty())
        text = QStringLiteral("There are no appointments to clear on this day.");
    else if (found.own.size() == 1)
        text = QStringLiteral("Are you sure you want to clear the 1\nappointment from this day (no undo)?");
    else
        text = QStringLiteral("Are you sure you want to clear all %1\nappointments from this day (no undo)?")
                   .arg(found.own.size());
    if (found.kept > 0)
        text += QStringLiteral("\nRecurring appointments and those of included calendars stay.");
    return text;
}

}  // namespace

day_range_t clear_range(view_kind view, std::time_t date)
{
    switch (view) {
    case view_kind::day: return day_range(date);
    case view_kind::week: return {day_range(pane_noon(date, 0)).first, day_range(pane_noon(date, week_days - 1)).last};
    case view_kind::month:
        return {day_range(month_day_noon(date, 1)).first, day_range(month_day_noon(date, days_in_month(date))).last};
    }
    return day_range(date);
}

std::string pasted_model_text(const QString& text)
{
    const std::string bytes = to_model_text(text);
    std::string stored;
    stored.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            stored += '\r';
        stored += bytes[i];
    }
    return stored;
}

edit_commands_c::edit_commands_c(view_context_c& frame, command_router_c& router, const view_host_c& views)
    : frame_(frame), router_(router), views_(views)
{
}

edit_commands_c::~edit_commands_c() = default;

void edit_commands_c::paste_appointment()
{
    calendar_c* book = frame_.book();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!book || !data || !data->hasText())
        return;
    // The texts are bounded after the line breaks became CR LF, so the
    // bound holds for what is stored.
    std::unique_ptr<one_time_appointment_c> app = make_pasted_appointment(pasted_model_text(data->text()), now());
    const occurrence_key_t pasted{app->serial(), app->start()};
    book->onetime.add(std::move(app));
    frame_.repaint_view();
    frame_.open_editor(pasted.when);
    // The editor shows the new appointment, so that the user can correct
    // it; an editor open on another day moves to it.
    auto* editor = frame_.frame_window()->findChild<appointment_editor_c*>(QString(), Qt::FindDirectChildrenOnly);
    if (editor && editor->is_open() && editor->book() == book)
        editor->show_occurrence(pasted);
}

void edit_commands_c::clear_view()
{
    calendar_c* book = frame_.book();
    if (!book)
        return;
    const auto view = views_.current_view();
    const clear_set_t found = view ? find_clear_set(*book, clear_range(*view, frame_.current_date())) : clear_set_t{};
    QString question = QStringLiteral("Are you sure you want to clear all\nappointments from view (no undo)?");
    if (view == view_kind::day) {
        // The day view shows every line of its day: the user is told what
        // goes, and nothing is asked when nothing would.
        question = clear_day_text(found);
        if (found.own.empty()) {
            message_box(frame_.frame_window(), question, mb_icon::information, mb_buttons::ok);
            return;
        }
    }
    if (message_box(frame_.frame_window(), question, mb_icon::question, mb_buttons::yes_no) != mb_answer::yes)
        return;
    // The question's event loop may have closed or reopened the calendar:
    // a book read anew holds none of these serials.
    book = frame_.book();
    if (!book)
        return;
    remove_own_one_time(*book, found.own);
    frame_.repaint_view();
}

void edit_commands_c::open_find()
{
    calendar_c* book = frame_.book();
    if (!book)
        return;
    if (find_dialog_) {
        // Already open, perhaps behind the frame: the user sees where it is.
        find_dialog_->raise();
        find_dialog_->activateWindow();
        return;
    }
    auto* dialog = new find_dialog_c(frame_.frame_window(), find_text_);
    find_dialog_ = dialog;
    connect(dialog, &find_dialog_c::find_next, this, [this](const QString& text) {
        find_text_ = text;
        find_again();
    });
    connect(dialog, &find_dialog_c::closed, this, &edit_commands_c::find_dialog_closed);
    router_.set_command_state(command_id::edit_find_next, true);
    // Only here: each Find Next after it goes on past the match before.
    book->reset_search();
    dialog->show();
}

find_dialog_c* edit_commands_c::find_dialog() const
{
    return find_dialog_;
}

void edit_commands_c::find_dialog_closed()
{
    router_.set_command_state(command_id::edit_find_next, false);
    // The signal comes from inside the dialog's own handler.
    if (find_dialog_)
        find_dialog_->deleteLater();
    find_dialog_ = nullptr;
}

void edit_commands_c::find_next()
{
    if (!find_dialog_)
        return;
    find_text_ = find_dialog_->text();
    find_again();
}

void edit_commands_c::find_again()
{
    calendar_c* book = frame_.book();
    // An empty text is in every appointment: it finds nothing here.
    if (!book || find_text_.isEmpty())
        return;
    std::time_t when = 0;
    if (book->find_text(frame_.current_date(), when, to_model_text(find_text_))) {
        frame_.set_current_date(when);
        frame_.repaint_view();
    }
}
