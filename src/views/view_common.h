// What the day, week and month views share: the steps of their pages, the
// listing of a day's occurrences as appointment lines, and the drawing of
// those lines, the status icons, the selection frame and the titles. The
// dates of their days (day_noon, day_range, pane_noon, step_days ...) are
// local calendar days from datetime/timeval.h.
#pragma once

#include <QColor>
#include <Qt>
#include <QFont>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datetime/timeval.h"
#include "platform/view_context.h"

class QCursor;
class QPainter;
class QPixmap;
class appointment_c;
class calendar_c;

// ---------------------------------------------------------------------------
// Dates

// One page of a view back (direction < 0) or forward: a day, a week (both
// keeping the time of day) or a month (to 12:00:00); without a view the
// date stays.
std::time_t step_page(std::optional<view_kind> view, std::time_t date, int direction);

// The days an arrow key without modifiers moves the selected day: Left and
// Right one, Up and Down `vertical` (a week view's one, a month view's
// seven); 0 for any other key.
long arrow_key_days(int key, Qt::KeyboardModifiers modifiers, long vertical);

// Moves the frame's current date by whole days and brings the view up to
// date: a day beyond the page shown shows the next or previous page.
void step_current_date(view_context_c& frame, long days);

// "March 1995": the month and year of t.
QString month_year_text(std::time_t t);

// ---------------------------------------------------------------------------
// Layout

// Width or height `percent` of a length, in whole pixels.
inline int pct(int length, int percent)
{
    return length * percent / 100;
}

// A rectangle from its left, top, right and bottom edges (right and bottom
// exclusive), so that neighbours share their edges without gaps.
inline QRect edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

inline int right_of(const QRect& r)
{
    return r.x() + r.width();
}
inline int below(const QRect& r)
{
    return r.y() + r.height();
}

// ---------------------------------------------------------------------------
// Listing a range

// reset_search, then every occurrence from `first` through `last` in the
// order of the book's search; `fn` returns false to stop early.
void list_range(calendar_c& book, std::time_t first, std::time_t last,
                const std::function<bool(appointment_c& record, std::time_t when)>& fn);

// The status picture of a record: 1001 completed, else 1002 high priority,
// else 1003 recurring, else 0.
int status_icon_id(const appointment_c& record);
// The frame's picture for an id of status_icon_id; nullptr for 0.
const QPixmap* status_icon(const view_context_c& frame, int id);

// An occurrence of a record, at `when`.
struct day_occurrence_t {
    appointment_c* record;
    std::time_t when;
};

// The occurrences that meet the local day of `day` (any moment of it):
// first the all-day ones that cover it, those begun on an earlier date
// first, then the others in the search's order; at most `most` in all.
std::vector<day_occurrence_t> day_occurrences(calendar_c& book, std::time_t day, std::size_t most = SIZE_MAX);

// "%2d:%02d" with the suffix of the hour form and the summary.
QString appointment_line_text(std::time_t when, const std::string& summary, bool hour_24);

// What an all-day line shows where others show their time: "All day ".
QString all_day_prefix();

struct appointment_line_t {
    std::time_t when = 0;
    QString text;           // the time (or all_day_prefix) and the summary
    bool readonly = false;  // from an included book: drawn grey
    int icon = 0;           // status_icon_id
    bool all_day = false;
};

// The appointment lines of the day that contains `noon`, at most max_lines:
// an all-day occurrence as "All day " and its summary, on each day it
// covers, before the day's timed ones.
std::vector<appointment_line_t> day_lines(calendar_c& book, std::time_t noon, bool hour_24, std::size_t max_lines);

// ---------------------------------------------------------------------------
// Drawing

// Fonts in pixels, so that the views draw alike on the screen and on a page
// whose painter is scaled to screen pixels.
QFont pixel_font(QFont font);
// The default font of the application, in pixels.
QFont default_font();
// A fixed-pitch font with a character height in pixels.
QFont fixed_font(int pixel_height, bool bold);

QColor window_text_colour();
QColor grey_text_colour();
QColor background_colour();
QColor border_colour();
const QColor& today_colour();  // red

// Height of one appointment line in `font`.
int line_step(const QFont& font);
// How many lines starting at first_y are at least partly inside a client
// area of the given height.
std::size_t lines_that_fit(const QFont& font, int first_y, int height);

// Draws the lines at x = 10 from first_y down, each with its status icon at
// x = 0, in the frame's view font.
void draw_appointment_lines(QPainter& p, const view_context_c& frame, const std::vector<appointment_line_t>& lines,
                            int first_y);

// The lines of the day of `noon` that fit into a client area of the given
// size from first_y down, in the frame's hour form, cut off before a
// bottom-right `corner` (a day number) that they must not cover; false, and
// nothing drawn, when no calendar is open.
bool draw_day_lines(QPainter& p, view_context_c& frame, std::time_t noon, int first_y, const QSize& client,
                    const QSize& corner = QSize());

// The mark at the bottom right of a pane or cell whose appointments do not
// all fit: nothing is hidden without a sign.
inline QString more_mark_text()
{
    return QStringLiteral("\u2026");
}
void draw_more_mark(QPainter& p, const QFont& font, const QSize& client);

// A status picture with its top-left corner at (x, y).
void draw_status_icon(QPainter& p, const QPixmap& icon, int x, int y);

// The red frame, two pixels wide, along a client area of the given size.
void draw_selection_frame(QPainter& p, const QSize& client);

// Where a view draws. Paper has no selected day to frame, and nothing on it
// can be opened to read the rest of a line, so there the lines wrap.
enum class surface_t { screen, paper };

// The lines of the day of `noon` for paper: each wrapped to the client's
// width, its continuation under the summary, so that every summary shown is
// whole; where they do not all fit, or only with a word broken, the letters
// shrink, down to three quarters of the view font, before words are broken
// and then the last lines give way to the more mark. Lines keep clear of a
// bottom-right `corner` of the client area (a day number). False, and
// nothing drawn, when no calendar is open.
bool draw_day_lines_wrapped(QPainter& p, view_context_c& frame, std::time_t noon, int first_y, const QSize& client,
                            const QSize& corner = QSize());

// The book's title centred at the top of a client area of width `width`.
void draw_book_title(QPainter& p, const calendar_c& book, int width);

// A child window with a border: the border along `outer`, then `draw` with
// the painter's origin at the client area's top-left corner, clipped to it.
void paint_bordered(QPainter& p, const QRect& outer, const std::function<void(QPainter&, const QSize&)>& draw);

// ---------------------------------------------------------------------------
// Accessible texts: what a screen reader says for the painted parts, set
// when a view refreshes (never while painting).

// "Wednesday, March 18, 2026".
QString long_date_text(std::time_t t);

// The date of a pane or cell and its appointments: "Wednesday, March 18,
// 2026: 10:00 Budget review; 12:30 Lunch", or ": no appointments"; the date
// alone when no calendar is open.
QString day_accessible_text(view_context_c& frame, std::time_t noon);

// The title strip: "March 2026, Team calendar" and the `extra` text after
// another comma when there is one; the book's title only when one is open.
QString title_accessible_text(const view_context_c& frame, const QString& month, const QString& extra);

// The pointer shown where a double click opens the editor.
const QCursor& dblclk_view_cursor();
