// What the views, the dialogs and the printout know of the main frame: the
// open calendar, the date the views show, the view settings, and the few
// things they ask of it. The frame implements it; nothing below src/app
// sees the frame itself.
#pragma once

#include <QString>
#include <ctime>
#include <functional>

class QFont;
class QPixmap;
class QWidget;
class calendar_c;

// The three views. The `view` setting stores them as 0, 1 and 2 in this
// order (view_setting, view_from_setting).
enum class view_kind { day, week, month };

constexpr int view_setting(view_kind kind)
{
    return static_cast<int>(kind);
}
// The view of a stored setting; the day view for a value out of range.
constexpr view_kind view_from_setting(int setting)
{
    return setting == 1 ? view_kind::week : setting == 2 ? view_kind::month : view_kind::day;
}

class view_context_c {
public:
    virtual ~view_context_c() = default;

    // The open calendar, or none.
    virtual calendar_c* book() const = 0;

    // The date the views show. set_current_date only moves it; repaint_view
    // brings the shown view up to date and redraws it.
    virtual std::time_t current_date() const = 0;
    virtual void set_current_date(std::time_t date) = 0;
    virtual void repaint_view() = 0;

    // The view settings.
    virtual const QFont& view_font() const = 0;
    virtual bool hour_24() const = 0;
    virtual bool monday_first() const = 0;
    virtual bool week_3column() const = 0;
    // The picture for a status icon id (status_closed, status_high,
    // status_recurring of platform/resources.h); nullptr for any other.
    virtual const QPixmap* status_icon(int id) const = 0;

    // A view became the one shown: the frame stores it in the `view`
    // setting and rewrites its caption.
    virtual void view_shown(view_kind kind) = 0;

    // Opens the Appointment Editor on a date; an open editor keeps its date.
    virtual void open_editor(std::time_t date) = 0;

    // Windows that refer to the book (editor, notices) register here; they
    // are closed before the book is replaced or closed. `close` runs instead
    // of QWidget::close when given.
    virtual void register_book_window(QWidget* window, std::function<void()> close) = 0;

    // The program's name, for captions.
    virtual QString program_name() const = 0;
    // The frame's window: the parent of dialogs and what they are placed by.
    virtual QWidget* frame_window() = 0;
    // The frame's client area (the view host).
    virtual QWidget* client_window() = 0;
};
