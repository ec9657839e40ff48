/*
 * Lays a month out on a grid of 42 cells and draws it, on screen through child widgets and on
 * paper through the same static draw functions. month_grid turns a date into noons by position,
 * layout turns a row count and a size into rectangles, and the view joins the two, on its widgets
 * or directly on a painter. The current date in the view context is the state they share: clicks
 * and arrow keys change it and then ask for a repaint. When a paint finds that date in another
 * month than the one shown, it queues refresh, which fills the grid again.
 */
#include "views/month_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include "platform/view_context.h"
#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "views/view_accessible.h"
#include "views/view_common.h"

namespace {

// The top left of the month's text, not its baseline: draw adds the font's ascent to y.
constexpr QPoint title_month_pos(20, 5);
constexpr int cell_first_line_y = 1;

// The large day number sits in the cell's bottom-right corner, its ink this
// far from the edges, and the appointment lines keep this much more room
// around it. The lines begin at the top, so they keep the cell's whole
// width for all but its last rows and never cover the number.
constexpr int number_margin = 4;
constexpr int number_gap = 2;

struct day_number_t {
    QString text;
    QPoint origin;  // of the text's baseline
    QSize corner;   // the bottom-right part of the cell the lines keep clear of
};

// Measures the ink of the digits, not their advance, so what is seen ends number_margin from both
// edges. The ink rectangle is relative to the baseline origin. With ink (2, -18, 26 x 18) in a 100
// x 80 client the origin is (68, 76) and the corner is 32 x 24: the ink plus margin and gap each
// way.
day_number_t place_day_number(const QFontMetrics& fm, const QSize& client, int mday)
{
    day_number_t number;
    number.text = QString::number(mday);
    const QRect ink = fm.tightBoundingRect(number.text);
    number.origin = QPoint(client.width() - number_margin - (ink.x() + ink.width()),
                           client.height() - number_margin - (ink.y() + ink.height()));
    number.corner = QSize(client.width() - (number.origin.x() + ink.x()) + number_gap,
                          client.height() - (number.origin.y() + ink.y()) + number_gap);
    return number;
}

}  // namespace

// ---------------------------------------------------------------------------
// The grid

month_grid_t month_grid(std::time_t date)
{
    month_grid_t grid;
    // A date that cannot be converted gives the default grid: five rows with every position 0.
    const std::time_t first = month_day_noon(date, 1);
    if (first == static_cast<std::time_t>(-1))
        return grid;
    const int g = monday_index_of(first);
    const int n = days_in_month(first);
    // Each noon is asked for by its day number; adding 24 hours to the one before would drift off
    // noon when the clocks change.
    for (int k = 0; k < n; ++k)
        grid.dates[static_cast<std::size_t>(g + k)] = month_day_noon(first, k + 1);
    // A month of 31 days that begins on a Friday fills 4 + 31 = 35 positions and keeps five rows;
    // beginning on a Saturday it needs 36 and gets a sixth. A month that would fit in four rows
    // still gets five.
    grid.rows = g + n <= 35 ? 5 : 6;
    return grid;
}

// ---------------------------------------------------------------------------
// Title strip

month_title_c::month_title_c(QWidget* parent, view_context_c* f) : QWidget(parent), frame(f)
{
    setObjectName(QStringLiteral("month_title"));
}

QString month_title_c::month_text(std::time_t date)
{
    return month_year_text(date);
}

void month_title_c::draw(QPainter& p, const QSize& client) const
{
    draw(p, client, *frame);
}

void month_title_c::draw(QPainter& p, const QSize& client, const view_context_c& frame)
{
    const int w = client.width();
    const int h = client.height();
    const QFont font = default_font();
    const QFontMetrics fm(font);
    p.setFont(font);
    p.setPen(window_text_colour());
    p.drawText(title_month_pos.x(), title_month_pos.y() + fm.ascent(), month_text(frame.current_date()));
    const calendar_c* book = frame.book();
    // Without a book only the month is drawn, not even the day names.
    if (!book)
        return;
    draw_book_title(p, *book, w);
    const QFont small = fixed_font(10, false);
    const QFontMetrics sm(small);
    // draw_book_title has set its own font and pen, so both are set again for the day names.
    p.setFont(small);
    p.setPen(window_text_colour());
    const int baseline = h - 1 - sm.descent();
    for (int i = 0; i < 6; ++i) {
        const QString name = i < 5 ? QString::fromLatin1(day_name(i)) : QStringLiteral("Sat/Sun");
        // The middle of the i-th of six equal columns: with w = 600 the names centre on 50, 150
        // and so on to 550. These columns are not taken from layout, so a change to the cell
        // widths there has to be matched here.
        const int x = (2 * i + 1) * w / 12;
        p.drawText(x - sm.horizontalAdvance(name) / 2, baseline, name);
    }
}

void month_title_c::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint_bordered(p, rect(), [this](QPainter& q, const QSize& s) { draw(q, s); });
}

// ---------------------------------------------------------------------------
// Cells

month_cell_c::month_cell_c(QWidget* parent, int position, view_context_c* f) : QWidget(parent), frame(f)
{
    setObjectName(QStringLiteral("month_cell_%1").arg(position));
    setCursor(dblclk_view_cursor());
}

// Only stores the date and sets the pointer; the caller sees to the repaint.
void month_cell_c::set_cell_date(std::time_t date)
{
    cell_date = date;
    if (date != 0)
        setCursor(dblclk_view_cursor());
    else
        setCursor(Qt::ArrowCursor);
}

// Compares the day of the month alone, which is enough only while both dates lie in the same
// month, as they do once the grid is filled for the current date.
bool month_cell_c::is_selected(const view_context_c& frame, std::time_t date)
{
    return date != 0 && local_fields(frame.current_date()).tm_mday == local_fields(date).tm_mday;
}

void month_cell_c::draw(QPainter& p, const QSize& client) const
{
    draw(p, client, *frame, cell_date, surface_t::screen);
}

// Serves both the widget and the printed page. An empty position returns at once and keeps the
// plain background that paint_bordered gave it.
void month_cell_c::draw(QPainter& p, const QSize& client, view_context_c& frame, std::time_t date, surface_t surface)
{
    if (date == 0)
        return;
    const std::time_t noon = day_noon(date);
    const QFont big = fixed_font(24, true);
    const day_number_t number = place_day_number(QFontMetrics(big), client, local_fields(noon).tm_mday);
    p.setFont(big);
    p.setPen(is_today(noon) ? today_colour() : grey_text_colour());
    p.drawText(number.origin, number.text);

    // Paper wraps the lines and has no selection frame. On screen the frame comes last, over the
    // lines, and only with a book open, since draw_day_lines returns false without one.
    if (surface == surface_t::paper)
        draw_day_lines_wrapped(p, frame, noon, cell_first_line_y, client, number.corner);
    else if (draw_day_lines(p, frame, noon, cell_first_line_y, client, number.corner) && is_selected(frame, date))
        draw_selection_frame(p, client);
}

void month_cell_c::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint_bordered(p, rect(), [this](QPainter& q, const QSize& s) { draw(q, s); });
}

void month_cell_c::mousePressEvent(QMouseEvent* event)
{
    // QWidget's own handler leaves the press ignored, so it also goes on to the parent.
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || cell_date == 0)
        return;
    frame->set_current_date(cell_date);
    frame->repaint_view();
}

void month_cell_c::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Accepted before the date is tested, so a double click on an empty cell does not reach the
    // parent either.
    event->accept();
    if (cell_date == 0)
        return;
    frame->set_current_date(cell_date);
    // Without a book the double click just selects the day.
    if (frame->book())
        frame->open_editor(cell_date);
    frame->repaint_view();
}

// ---------------------------------------------------------------------------
// The view

month_view_c::month_view_c(QWidget* host, view_context_c* f) : QWidget(host), frame(f)
{
    // Comes before the cells are made, so the factory is in place when a reader first asks about
    // one; Qt keeps the interface it made for an object.
    install_view_accessibility();
    setObjectName(QStringLiteral("month_view"));
    // All 42 cells are made once and then reused for each month; as children of the view they are
    // deleted with it.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new month_cell_c(this, i, frame);
        cell->set_cell_date(0);
        day_wins[static_cast<std::size_t>(i)] = cell;
    }
    title_win = new month_title_c(this, frame);
    // The arrow keys; a click on a cell gives the focus to the view.
    setFocusPolicy(Qt::StrongFocus);
}

month_view_c::~month_view_c() = default;

// The title takes the top tenth. Each row begins below the previous one, so rectangles are built
// from their neighbours, and positions past 7 * rows stay empty.
std::array<QRect, 43> month_view_c::layout(int rows, const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    std::array<QRect, 43> r{};
    r[0] = edges(0, 0, w, pct(h, 10));
    int top = below(r[0]);
    // 18 percent for five rows and 15 for six. The last row runs to h instead, taking up the
    // pixels lost in rounding.
    const int row_percent = 90 / rows;
    for (int j = 0; j < rows; ++j) {
        QRect* c = &r[static_cast<std::size_t>(7 * j) + 1];
        const int bottom = j == rows - 1 ? h : top + pct(h, row_percent);
        c[0] = edges(0, top, pct(w, 17), bottom);
        for (int d = 1; d < 5; ++d)
            c[d] = edges(right_of(c[d - 1]), top, right_of(c[d - 1]) + pct(w, 17), bottom);
        // Saturday gets half the row's height and Sunday the rest down to the row's bottom.
        const int sat_h = c[4].height() * 50 / 100;
        c[5] = edges(right_of(c[4]), top, w, top + sat_h);
        c[6] = edges(right_of(c[4]), below(c[5]), w, bottom);
        top = below(c[0]);
    }
    return r;
}

bool month_view_c::month_changed() const
{
    const std::tm a = local_fields(frame->current_date());
    const std::tm b = local_fields(shown_month);
    // filled_ is needed because shown_month starts at 0, itself a valid date: a current date in
    // that month would otherwise leave the grid empty.
    return !filled_ || a.tm_mon != b.tm_mon || a.tm_year != b.tm_year;
}

void month_view_c::fill_grid()
{
    shown_month = frame->current_date();
    filled_ = true;
    const month_grid_t grid = month_grid(shown_month);
    for (std::size_t i = 0; i < day_wins.size(); ++i)
        day_wins[i]->set_cell_date(grid.dates[i]);
    // The row count may differ from the last month's, so the cells are placed again even though
    // the view's size is the same.
    rows_ = grid.rows;
    place_children();
}

void month_view_c::refresh()
{
    if (month_changed())
        fill_grid();
    // Done even when the month is the same, since the appointments behind the names may have
    // changed.
    update_accessible_names();
    update();
}

void month_view_c::update_accessible_names()
{
    title_win->setAccessibleName(
        title_accessible_text(*frame, month_title_c::month_text(frame->current_date()), QString()));
    // The cells name themselves when asked (view_accessible.h).
    for (month_cell_c* cell : day_wins)
        accessible_name_changed(cell);
}

void month_view_c::place_children()
{
    const std::array<QRect, 43> r = layout(rows_, size());
    title_win->setGeometry(r[0]);
    for (std::size_t i = 0; i < day_wins.size(); ++i) {
        day_wins[i]->setGeometry(r[i + 1]);
        // With five rows cells 35 to 41 are hidden; days outside the month within the rows stay
        // visible as blank cells.
        day_wins[i]->setVisible(i < static_cast<std::size_t>(7 * rows_));
    }
}

void month_view_c::paint(QPainter& p, const QRect& rect) const
{
    // Works from the current date and rect alone, not from the child widgets, so a page does not
    // depend on the window's size or on the month it shows.
    const month_grid_t grid = month_grid(frame->current_date());
    const std::array<QRect, 43> r = layout(grid.rows, rect.size());
    p.save();
    p.translate(rect.topLeft());
    paint_bordered(p, r[0], [this](QPainter& q, const QSize& s) { month_title_c::draw(q, s, *frame); });
    for (int i = 0; i < 7 * grid.rows; ++i) {
        const std::time_t date = grid.dates[static_cast<std::size_t>(i)];
        paint_bordered(p, r[static_cast<std::size_t>(i) + 1], [this, date](QPainter& q, const QSize& s) {
            month_cell_c::draw(q, s, *frame, date, surface_t::paper);
        });
    }
    p.restore();
}

void month_view_c::paintEvent(QPaintEvent*)
{
    // The grid follows the current date into another month at the next
    // paint; the cells are changed outside of painting.
    if (month_changed())
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
}

void month_view_c::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_children();
}

void month_view_c::keyPressEvent(QKeyEvent* event)
{
    // Up and Down move by 7 days. Zero means the key is not ours, and the base class gets it.
    const long days = frame ? arrow_key_days(event->key(), event->modifiers(), 7) : 0;
    if (days == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    step_current_date(*frame, days);
}
