/*
 * Draws a week as a title strip above seven day panes, as child widgets on screen and through the
 * same static draw functions on paper. Both routes take their rectangles from week_view_c::layout
 * and their days from the frame's current date, so the panes store no dates of their own. Clicks
 * and arrow keys change that date through the frame, which then brings the view up to date. The
 * column arrangement is cached in `columns` and compared with the setting on refresh and on paint.
 */
#include "views/week_view.h"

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

// The Monday of the week of `date`, at the same time of day.
std::time_t week_monday(std::time_t date)
{
    const int w = local_fields(date).tm_wday;
    // tm_wday counts from Sunday as 0, so a Sunday goes back six days to the week that it ends.
    // Wednesday (3) gives -2 and Monday (1) gives 0.
    return add_local_days(date, w == 0 ? -6 : -(w - 1));
}

// Pixel offsets inside a client area. The rule at 17 separates the heading, whose top is at 2,
// from the first appointment line at 20, so these three have to be changed together.
constexpr int title_month_x = 20;
constexpr int pane_number_x = 10;
constexpr int pane_name_x = 40;
constexpr int pane_text_y = 2;
constexpr int pane_rule_y = 17;
constexpr int pane_first_line_y = 20;

}  // namespace

// ---------------------------------------------------------------------------
// Title strip

week_title_c::week_title_c(QWidget* parent, view_context_c* f) : QWidget(parent), frame(f)
{
    setObjectName(QStringLiteral("week_title"));
}

QString week_title_c::month_text(std::time_t date)
{
    // The Monday decides the month for the whole week: from Monday 30 March 2026 to Sunday 5 April
    // the strip reads March.
    return month_year_text(week_monday(date));
}

QString week_title_c::week_text(std::time_t date)
{
    const std::tm m = local_fields(week_monday(date));
    // Counts in sevens from 1 January, with tm_yday starting at 0. Monday 16 March 2026 has
    // tm_yday 74, and 74 / 7 + 1 gives Week 11.
    return QStringLiteral("Week %1").arg(m.tm_yday / 7 + 1);
}

void week_title_c::draw(QPainter& p, const QSize& client) const
{
    draw(p, client, *frame);
}

void week_title_c::draw(QPainter& p, const QSize& client, const view_context_c& frame)
{
    const int w = client.width();
    const int h = client.height();
    const QFont font = default_font();
    const QFontMetrics fm(font);
    p.setFont(font);
    p.setPen(window_text_colour());
    // Texts stand on the bottom edge.
    p.drawText(title_month_x, h - 1 - fm.descent(), month_text(frame.current_date()));
    const calendar_c* book = frame.book();
    // Without a calendar the strip shows the month alone.
    if (!book)
        return;
    draw_book_title(p, *book, w);
    const QFont small = fixed_font(10, false);
    const QFontMetrics sm(small);
    p.setFont(small);
    p.setPen(window_text_colour());
    const QString week = week_text(frame.current_date());
    p.drawText(w - sm.horizontalAdvance(week) - 2, h - 1 - sm.descent(), week);
}

void week_title_c::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint_bordered(p, rect(), [this](QPainter& q, const QSize& s) { draw(q, s); });
}

// ---------------------------------------------------------------------------
// Day panes

week_column_c::week_column_c(QWidget* parent, int index, view_context_c* f)
    : QWidget(parent), pane_index(static_cast<std::int16_t>(index)), frame(f)
{
    setObjectName(QStringLiteral("week_pane_%1").arg(index));
    setCursor(dblclk_view_cursor());
}

bool week_column_c::is_selected(const view_context_c& frame, int index)
{
    // Comparing weekdays is enough, because the panes show the week that holds the current date.
    return index == monday_index_of(frame.current_date());
}

void week_column_c::draw(QPainter& p, const QSize& client) const
{
    draw(p, client, *frame, pane_index, surface_t::screen);
}

void week_column_c::draw(QPainter& p, const QSize& client, view_context_c& frame, int index, surface_t surface)
{
    const std::time_t noon = pane_noon(frame.current_date(), index);
    const bool today = is_today(noon);
    const QFont font = default_font();
    const QFontMetrics fm(font);
    p.setFont(font);
    // Today is marked by colour and the selected day by a frame, so one pane can carry both marks.
    p.setPen(today ? today_colour() : QColor(Qt::black));
    p.drawText(pane_number_x, pane_text_y + fm.ascent(), QString::number(local_fields(noon).tm_mday));
    p.setPen(today ? QColor(Qt::black) : QColor(192, 192, 192));
    p.drawText(pane_name_x, pane_text_y + fm.ascent(), QString::fromLatin1(day_name(index)));
    // A pen of width 0 is cosmetic in Qt: the rule stays one device pixel wide even when a
    // printout scales the painter.
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(0, pane_rule_y, client.width(), pane_rule_y);

    // On screen draw_day_lines must stay the left operand of the condition: it does the drawing,
    // and with is_selected first the unselected panes would lose their lines. The frame goes on
    // last, over the lines, and is left out when no calendar is open.
    if (surface == surface_t::paper)
        draw_day_lines_wrapped(p, frame, noon, pane_first_line_y, client);
    else if (draw_day_lines(p, frame, noon, pane_first_line_y, client) && is_selected(frame, index))
        draw_selection_frame(p, client);
}

void week_column_c::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint_bordered(p, rect(), [this](QPainter& q, const QSize& s) { draw(q, s); });
}

void week_column_c::mousePressEvent(QMouseEvent* event)
{
    // QWidget's handler ignores the event, so the press still travels on to the parent widgets
    // after this pane has acted on it.
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The week view takes the keys (Up and Down) after a click.
    if (parentWidget())
        parentWidget()->setFocus(Qt::MouseFocusReason);
    frame->set_current_date(pane_noon(frame->current_date(), pane_index));
    frame->repaint_view();
}

void week_column_c::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // The date is set first because the editor is opened for the frame's current date. With no
    // calendar open, a double click just selects the day.
    frame->set_current_date(pane_noon(frame->current_date(), pane_index));
    if (frame->book())
        frame->open_editor(frame->current_date());
    frame->repaint_view();
}

// ---------------------------------------------------------------------------
// The view

week_view_c::week_view_c(QWidget* host, view_context_c* f) : QWidget(host), frame(f)
{
    install_view_accessibility();
    setObjectName(QStringLiteral("week_view"));
    setFocusPolicy(Qt::StrongFocus);
    // The panes and the title strip must all exist before arrange runs, since place_children sets
    // the geometry of each one. `columns` is still 0 here, which differs from both arrangements,
    // so this first call does place them.
    for (int i = 0; i < 7; ++i)
        day_wins[static_cast<std::size_t>(i)] = new week_column_c(this, i, frame);
    title_win = new week_title_c(this, frame);
    arrange();
}

week_view_c::~week_view_c() = default;

// Percentages are rounded down, and the last column and row run to the full width and height, so
// they take up the leftover pixels and no gap remains. Each pane starts at its neighbour's
// computed edge for the same reason.
std::array<QRect, 8> week_view_c::layout(int cols, const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    std::array<QRect, 8> r;
    r[0] = edges(0, 0, w, pct(h, 10));
    const int top = below(r[0]);
    // Shifts the index by one past the title strip, so pane[0] is Monday and pane[6] is Sunday.
    QRect* pane = &r[1];
    if (cols == 3) {
        // For 1000 x 600 the title takes 60 pixels, the upper row runs from 60 to 330 and the
        // columns are 330, 330 and 340 wide. Saturday then covers 330 to 468 and Sunday 468 to
        // 600.
        pane[0] = edges(0, top, pct(w, 33), top + pct(h, 45));
        pane[1] = edges(right_of(pane[0]), top, right_of(pane[0]) + pct(w, 33), top + pct(h, 45));
        pane[2] = edges(right_of(pane[1]), top, w, top + pct(h, 45));
        const int lower = below(pane[0]);
        pane[3] = edges(0, lower, pct(w, 33), h);
        pane[4] = edges(right_of(pane[3]), lower, right_of(pane[3]) + pct(w, 33), h);
        pane[5] = edges(right_of(pane[4]), lower, w, lower + pct(h, 23));
        pane[6] = edges(pane[5].x(), below(pane[5]), w, h);
    } else {
        // Monday to Wednesday go down the left half and Thursday to Sunday down the right. For
        // 1000 x 600 the rows start at 60, 240 and 420, and Saturday gives way to Sunday at 510.
        pane[0] = edges(0, top, pct(w, 50), top + pct(h, 30));
        pane[1] = edges(0, below(pane[0]), pct(w, 50), below(pane[0]) + pct(h, 30));
        pane[2] = edges(0, below(pane[1]), pct(w, 50), h);
        pane[3] = edges(right_of(pane[0]), pane[0].y(), w, below(pane[0]));
        pane[4] = edges(right_of(pane[1]), pane[1].y(), w, below(pane[1]));
        pane[5] = edges(right_of(pane[2]), pane[2].y(), w, pane[2].y() + pct(h, 15));
        pane[6] = edges(pane[5].x(), below(pane[5]), w, h);
    }
    return r;
}

int week_view_c::wanted_columns() const
{
    return frame && frame->week_3column() ? 3 : 2;
}

void week_view_c::place_children()
{
    const std::array<QRect, 8> r = layout(columns, size());
    title_win->setGeometry(r[0]);
    for (std::size_t i = 0; i < day_wins.size(); ++i)
        day_wins[i]->setGeometry(r[i + 1]);
}

void week_view_c::arrange()
{
    const int wanted = wanted_columns();
    if (wanted == columns)
        return;
    // Has to be stored before place_children, which reads `columns` to choose the layout.
    columns = static_cast<std::int16_t>(wanted);
    place_children();
}

void week_view_c::refresh()
{
    arrange();
    update_accessible_names();
    update();
}

void week_view_c::update_accessible_names()
{
    if (!frame)
        return;
    const std::time_t date = frame->current_date();
    // The week number is only drawn with a calendar open.
    const QString week = frame->book() ? week_title_c::week_text(date) : QString();
    title_win->setAccessibleName(title_accessible_text(*frame, week_title_c::month_text(date), week));
    // The panes and the view name themselves when asked (view_accessible.h).
    for (week_column_c* pane : day_wins)
        accessible_name_changed(pane);
    accessible_name_changed(this);
}

void week_view_c::paint(QPainter& p, const QRect& rect) const
{
    // Computed from the setting and the page's size instead of the child widgets, so printing
    // neither depends on the arrangement on screen nor changes it.
    const std::array<QRect, 8> r = layout(wanted_columns(), rect.size());
    p.save();
    p.translate(rect.topLeft());
    paint_bordered(p, r[0], [this](QPainter& q, const QSize& s) { week_title_c::draw(q, s, *frame); });
    for (int i = 0; i < 7; ++i)
        paint_bordered(p, r[static_cast<std::size_t>(i) + 1], [this, i](QPainter& q, const QSize& s) {
            week_column_c::draw(q, s, *frame, i, surface_t::paper);
        });
    p.restore();
}

// Draws nothing itself, as the strip and the panes paint themselves. The queued refresh brings
// `columns` into line with the setting, so the paint that follows does not queue another. With
// `this` as the context object, Qt drops the call if the view is destroyed first.
void week_view_c::paintEvent(QPaintEvent*)
{
    // A change of the arrangement setting takes effect at the next paint;
    // the panes are moved outside of painting.
    if (wanted_columns() != columns)
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
}

void week_view_c::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_children();
}

void week_view_c::keyPressEvent(QKeyEvent* event)
{
    // The base handler ignores the event, so accept has to come after it. Keys that move nothing
    // stay ignored and pass on to the parent.
    QWidget::keyPressEvent(event);
    // Up and Down as Left and Right: the panes of a week are one day apart
    // in either direction.
    const long days = arrow_key_days(event->key(), event->modifiers(), 1);
    if (days == 0 || !frame)
        return;
    event->accept();
    // A step of 1 from Sunday lands on the following Monday, and the panes then show that week.
    step_current_date(*frame, days);
}
