/*
 * Holds what the calendar views share: stepping the date, collecting a day's appointments, and
 * drawing them. day_occurrences gathers records, day_lines turns them into text, and the two
 * day-drawing functions put that text into a cell, clipped to one row each on screen or wrapped
 * and shrunk on paper. Both ask for more lines than they have room for, so that an overflow can be
 * marked. The drawing code takes the client area to begin at (0, 0), which paint_bordered arranges
 * along with the clip.
 */
#include "views/view_common.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/view_context.h"
#include "platform/gui_text.h"
#include "datetime/clock.h"
#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "platform/resources.h"

namespace {

// Left edge of the lines' text and of their icons.
constexpr int line_text_x = 10;
constexpr int line_icon_x = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Dates

std::time_t step_page(std::optional<view_kind> view, std::time_t date, int direction)
{
    // With no view there is no page length, so the date comes back unchanged.
    if (!view)
        return date;
    // A direction of 0 counts as forwards, here and in the month case.
    const long sign = direction < 0 ? -1 : 1;
    switch (*view) {
    case view_kind::day: return step_days(date, sign);
    case view_kind::week: return step_days(date, 7 * sign);
    case view_kind::month: return direction < 0 ? month_before(date) : month_after(date);
    }
    return date;
}

long arrow_key_days(int key, Qt::KeyboardModifiers modifiers, long vertical)
{
    // Qt marks arrow keys with the keypad modifier on some platforms, such as macOS, so that one
    // is let through. With Shift, Ctrl or Alt the answer is 0 and the key stays free for other
    // uses.
    if (modifiers & ~Qt::KeypadModifier)
        return 0;
    switch (key) {
    case Qt::Key_Left: return -1;
    case Qt::Key_Right: return 1;
    case Qt::Key_Up: return -vertical;
    case Qt::Key_Down: return vertical;
    default: return 0;
    }
}

void step_current_date(view_context_c& frame, long days)
{
    // The date is stored first because the views read it back from the frame when they paint.
    frame.set_current_date(step_days(frame.current_date(), days));
    frame.repaint_view();
}

QString month_year_text(std::time_t t)
{
    const std::tm f = local_fields(t);
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(month_name(f.tm_mon))).arg(f.tm_year + 1900);
}

QString long_date_text(std::time_t t)
{
    const std::tm f = local_fields(t);
    // The two names go in with one arg call; the numbers after it then fill the lowest markers
    // left, %3 and %4.
    return QStringLiteral("%1, %2 %3, %4")
        .arg(QString::fromLatin1(wday_name(f.tm_wday)), QString::fromLatin1(month_name(f.tm_mon)))
        .arg(f.tm_mday)
        .arg(f.tm_year + 1900);
}

QString day_accessible_text(view_context_c& frame, std::time_t noon)
{
    QString text = long_date_text(noon);
    calendar_c* book = frame.book();
    if (!book)
        return text;
    // More than a reader would read out; a busy day says that there are more.
    constexpr std::size_t most_lines = 20;
    // One line beyond the limit shows that there are more: a day of 25 appointments returns 21
    // lines, of which 20 are read out, followed by "and more".
    const std::vector<appointment_line_t> lines = day_lines(*book, noon, frame.hour_24(), most_lines + 1);
    if (lines.empty())
        return text + QStringLiteral(": no appointments");
    QStringList items;
    for (std::size_t i = 0; i < lines.size() && i < most_lines; ++i)
        items << lines[i].text.trimmed();
    // Trimmed because hours below 10 are padded with a blank for the screen.
    if (lines.size() > most_lines)
        items << QStringLiteral("and more");
    return text + QStringLiteral(": ") + items.join(QStringLiteral("; "));
}

QString title_accessible_text(const view_context_c& frame, const QString& month, const QString& extra)
{
    QString text = month;
    if (const calendar_c* book = frame.book()) {
        // An empty title is left out together with its comma.
        const QString title = from_model_text(book->title);
        if (!title.isEmpty())
            text += QStringLiteral(", ") + title;
    }
    if (!extra.isEmpty())
        text += QStringLiteral(", ") + extra;
    return text;
}

// ---------------------------------------------------------------------------
// Listing

void list_range(calendar_c& book, std::time_t first, std::time_t last,
                const std::function<bool(appointment_c&, std::time_t)>& fn)
{
    // Restarts the search held by the book, so fn must not list the same book again: that would
    // restart the search under this loop.
    book.reset_search();
    std::time_t t = first;
    std::time_t when = 0;
    while (appointment_c* r = book.find_next(t, when, false)) {
        // last itself still belongs to the range.
        if (when > last)
            break;
        if (!fn(*r, when))
            break;
        // Moves to the time just found, not past it, so other appointments at the same moment are
        // not skipped.
        t = when;
    }
}

// The order of the tests is the order of precedence: a closed appointment shows as closed even if
// it is also urgent or recurring, and high priority hides the recurring mark. 0 stands for no
// icon.
int status_icon_id(const appointment_c& r)
{
    if (r.status() == STATUS_CLOSED)
        return status_closed;
    if (r.priority() == PRIORITY_HIGH)
        return status_high;
    if (r.is_recurring())
        return status_recurring;
    return 0;
}

const QPixmap* status_icon(const view_context_c& frame, int id)
{
    return frame.status_icon(id);
}

// In 12-hour form 13:05 becomes " 1:05p " and 9:05 becomes " 9:05a ", while 12 stays 12. The hour
// is padded to two places so that the times line up in a fixed font. With an empty summary the
// result is the time part alone, which lay_out_rows uses to split a line.
QString appointment_line_text(std::time_t when, const std::string& summary, bool hour_24)
{
    const std::tm f = local_fields(when);
    int hour = f.tm_hour;
    const char* suffix = " ";
    if (!hour_24) {
        suffix = f.tm_hour >= 12 ? "p " : "a ";
        if (f.tm_hour > 12)
            hour -= 12;
    }
    return QString::asprintf("%2d:%02d%s", hour, f.tm_min, suffix) + from_model_text(summary);
}

QString all_day_prefix()
{
    return QStringLiteral("All day ");
}

namespace {

// The all-day records of a list. The views ask for every day of a page,
// and a list has few of them: they are looked for once for each version
// of the list (versions are unique in the process, so an entry is never
// taken for a list made in the place of a destroyed one).
const std::vector<appointment_c*>& all_day_records(const appointment_list_base& list)
{
    // The record pointers belong to the list. An entry is used only while the list's version
    // matches, so a change to the records or to their all-day flags has to come with a new
    // version.
    struct found_t {
        const appointment_list_base* list = nullptr;
        std::uint64_t version = 0;
        std::vector<appointment_c*> records;
    };
    // The book's two lists and those of a few included books.
    thread_local std::array<found_t, 8> cache;
    // Slots are reused in turn: a ninth list takes the place of the first.
    thread_local std::size_t next = 0;
    for (const found_t& f : cache)
        if (f.list == &list && f.version == list.version())
            return f.records;
    // The caller gets a reference into this slot, which a later miss may overwrite.
    // all_day_begun_before finishes its recursion into the included books before it walks a result
    // of its own.
    found_t& f = cache[next];
    next = (next + 1) % cache.size();
    f.list = &list;
    f.version = list.version();
    f.records.clear();
    for (const auto& r : list.records())
        if (r->all_day())
            f.records.push_back(r.get());
    return f.records;
}

// The all-day occurrences of book and the books it includes that began
// before `first` and reach into the moment after it, which the search
// from `first` does not meet.
void all_day_begun_before(const calendar_c& book, std::time_t first, std::vector<day_occurrence_t>& out)
{
    for (const auto& entry : book.includes.entries())
        if (entry->book)
            all_day_begun_before(*entry->book, first, out);
    // Both comparisons are strict. An occurrence that starts at first is found by the search of
    // the day itself and would be listed twice; one that ends at first does not touch the day.
    for (appointment_c* r : all_day_records(book.onetime))
        if (r->start() < first && occurrence_end(*r, r->start()) > first)
            out.push_back({r, r->start()});
    for (appointment_c* a : all_day_records(book.repeating)) {
        // The cast relies on the repeating list holding nothing but recurring appointments.
        const auto* r = static_cast<const recurring_appointment_c*>(a);
        // An occurrence that reaches the day began at most its days before.
        const std::time_t from = first - (std::time_t{r->days()} + 2) * SECS_PER_DAY;
        // c + 1 steps past the occurrence just seen; a next_time of 0 means there are no more.
        for (std::time_t c = r->next_time(from, false); c != 0 && c < first; c = r->next_time(c + 1, false))
            if (occurrence_end(*r, c) > first)
                out.push_back({a, c});
    }
}

}  // namespace

// Returns all-day occurrences first, those begun earlier ahead of the day's own, then the timed
// ones in the order found, at most `most` in all.
std::vector<day_occurrence_t> day_occurrences(calendar_c& book, std::time_t day, std::size_t most)
{
    const day_range_t range = day_range(day);
    std::vector<day_occurrence_t> all_day;
    all_day_begun_before(book, range.first, all_day);
    // Records were gathered book by book, so they are put in order of time; the stable sort keeps
    // the gathered order among equal times.
    std::stable_sort(all_day.begin(), all_day.end(),
                     [](const day_occurrence_t& a, const day_occurrence_t& b) { return a.when < b.when; });
    std::vector<day_occurrence_t> timed;
    // Say most is 3, two all-day occurrences began earlier and a timed one stands at the first
    // moment. The count is reached, but the search goes on while it is still at that moment, so an
    // all-day occurrence there is not missed.
    list_range(book, range.first, range.last, [&](appointment_c& r, std::time_t when) {
        (r.all_day() ? all_day : timed).push_back({&r, when});
        // The day's own all-day occurrences are at its first moment, among
        // any timed ones there: past it, what is wanted has been found.
        return all_day.size() + timed.size() < most || when == range.first;
    });
    all_day.insert(all_day.end(), timed.begin(), timed.end());
    // Timed occurrences are at the end, so they are the first to be dropped.
    if (all_day.size() > most)
        all_day.resize(most);
    return all_day;
}

std::vector<appointment_line_t> day_lines(calendar_c& book, std::time_t noon, bool hour_24, std::size_t max_lines)
{
    std::vector<appointment_line_t> lines;
    // A caller without room for a line is spared the search.
    if (max_lines == 0)
        return lines;
    // Lines below the window would be clipped anyway.
    for (const day_occurrence_t& o : day_occurrences(book, noon, max_lines)) {
        const appointment_c& r = *o.record;
        const std::string summary(r.summary());
        lines.push_back({o.when,
                         r.all_day() ? all_day_prefix() + from_model_text(summary)
                                     : appointment_line_text(o.when, summary, hour_24),
                         r.is_readonly(), status_icon_id(r), r.all_day()});
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Drawing

QFont pixel_font(QFont font)
{
    // A font given in points has a pixel size of -1. It is converted at the screen's resolution,
    // so that layout and drawing use the same size on every device: 9 points at 96 dpi make 12
    // pixels. A missing screen or point size falls back to those same figures.
    if (font.pixelSize() <= 0) {
        qreal dpi = 96;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
        const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
        font.setPixelSize(std::max(1, qRound(points * dpi / 72.0)));
    }
    return font;
}

QFont default_font()
{
    return pixel_font(QApplication::font());
}

// Pitch and style hint steer Qt to a typewriter face should the system's font have to be
// substituted.
QFont fixed_font(int pixel_height, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixel_height);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    return font;
}

// Read from the palette at each call, so a change of theme shows at the next paint; the Active
// group keeps the colour the same in a window without focus.
QColor window_text_colour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QColor grey_text_colour()
{
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

QColor background_colour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor border_colour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Dark);
}

const QColor& today_colour()
{
    static const QColor red(255, 0, 0);
    return red;
}

// The text height and two pixels between lines. draw_appointment_lines computes the same step
// itself, so the two have to change together.
int line_step(const QFont& font)
{
    return QFontMetrics(font).height() + 2;
}

std::size_t lines_that_fit(const QFont& font, int first_y, int height)
{
    // Keeps the difference below from going negative before it becomes an unsigned count.
    if (height <= first_y)
        return 0;
    const int step = line_step(font);
    // Rounds up, so a last line that is partly cut off counts. With height 50, first_y 1 and a
    // step of 16 that is (49 + 15) / 16 = 4, though only three lines are whole.
    return static_cast<std::size_t>((height - first_y + step - 1) / step);
}

void draw_appointment_lines(QPainter& p, const view_context_c& frame, const std::vector<appointment_line_t>& lines,
                            int first_y)
{
    const QFont font = pixel_font(frame.view_font());
    p.setFont(font);
    const QFontMetrics fm(font);
    const int step = fm.height() + 2;
    const QColor normal = window_text_colour();
    const QColor grey = grey_text_colour();
    int y = first_y;
    for (const appointment_line_t& line : lines) {
        // An appointment without an icon leaves its space empty; the text starts at line_text_x
        // either way.
        if (const QPixmap* icon = status_icon(frame, line.icon))
            draw_status_icon(p, *icon, line_icon_x, y + 1);
        p.setPen(line.readonly ? grey : normal);
        p.drawText(line_text_x, y + fm.ascent(), line.text);
        y += step;
    }
}

// Returns whether a book is open, not whether anything was drawn: a day without appointments gives
// true as well.
bool draw_day_lines(QPainter& p, view_context_c& frame, std::time_t noon, int first_y, const QSize& client,
                    const QSize& corner)
{
    calendar_c* book = frame.book();
    if (!book)
        return false;
    const QFont font = pixel_font(frame.view_font());
    const std::size_t shown = lines_that_fit(font, first_y, client.height());
    // One line more than is shown tells whether the day holds more.
    std::vector<appointment_line_t> lines = day_lines(*book, noon, frame.hour_24(), shown + 1);
    const int room = client.height() - first_y;
    // Compares with the whole lines, while shown also counts a cut-off one. With height 50 and a
    // step of 16, four lines are drawn, and the mark appears because only three are whole.
    const bool more = lines.size() > static_cast<std::size_t>(std::max(0, room / line_step(font)));
    // At most one line too many was asked for, so removing one is enough.
    if (lines.size() > shown)
        lines.pop_back();
    p.save();
    if (!corner.isEmpty()) {
        const QRect kept(client.width() - corner.width(), client.height() - corner.height(), corner.width(),
                         corner.height());
        // Lines that run into the corner are cut by the clip, not shortened. IntersectClip keeps
        // the clip already set by the caller.
        p.setClipRegion(QRegion(QRect(QPoint(0, 0), client)).subtracted(kept), Qt::IntersectClip);
    }
    draw_appointment_lines(p, frame, lines, first_y);
    p.restore();
    // Drawn after restore, when the corner's clip is gone. The width passed is shortened by the
    // corner, so the mark lands to its left.
    if (more)
        draw_more_mark(p, font, QSize(client.width() - corner.width(), client.height()));
    return true;
}

void draw_more_mark(QPainter& p, const QFont& font, const QSize& client)
{
    const QFontMetrics fm(font);
    const QString mark = more_mark_text();
    const int w = fm.horizontalAdvance(mark) + 4;
    const QRect box(client.width() - w - 1, client.height() - fm.height() - 1, w, fm.height());
    // Blanks out the text under the mark, which would otherwise show through.
    p.fillRect(box, background_colour());
    p.setFont(font);
    p.setPen(window_text_colour());
    p.drawText(box, Qt::AlignCenter, mark);
}

void draw_status_icon(QPainter& p, const QPixmap& icon, int x, int y)
{
    // The pictures are drawn on a transparent ground, so drawing one over
    // the other keeps both, as an AND of black-on-white bitmaps would.
    p.drawPixmap(QRect(x, y, status_bitmap_size, status_bitmap_size), icon);
}

void draw_selection_frame(QPainter& p, const QSize& client)
{
    p.save();
    // The pen is two pixels wide and centred on the client's edge, so inside paint_bordered's clip
    // about one pixel of it shows.
    p.setPen(QPen(today_colour(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const int w = client.width();
    const int h = client.height();
    const QPoint points[] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    p.drawPolyline(points, 5);
    p.restore();
}

namespace {

// Continuation rows begin under the summary where that leaves room for a
// dozen characters; in a narrow cell they begin two characters in, under
// the hour's last digit, so the cell is not spent on the time's column.
constexpr int least_summary_chars = 12;

// One row of wrapped appointment lines, its top at y.
struct paper_row_t {
    // Index of the appointment line; the rows of a wrapped line share it.
    std::size_t line;
    QString text;
    int x;
    int y;
};

// Besides the rows, tells the caller whether to try another size or allow words to be broken.
struct paper_layout_t {
    std::vector<paper_row_t> rows;
    bool fits = true;         // every row inside the client area
    bool whole_words = true;  // no word wider than its row
};

// The lines wrapped in `font` from first_y down: the time with the
// summary's first part, then the rest of it. Rows reaching down beside the
// bottom-right `corner` end before it. Breaks at blanks, and inside a word
// only with `break_words`.
paper_layout_t lay_out_rows(const std::vector<appointment_line_t>& lines, const QFont& font, bool hour_24, int first_y,
                            const QSize& client, const QSize& corner, bool break_words)
{
    const QFontMetrics fm(font);
    const int least = least_summary_chars * fm.averageCharWidth();
    // The last usable x for a row at y. In a 100 x 80 client with a 32 x 24 corner and text 14
    // high, rows starting below y = 42 reach into the corner's height and end at 67; the others
    // end at 99.
    const auto right_at = [&](int y) {
        const bool beside = !corner.isEmpty() && y + fm.height() > client.height() - corner.height();
        return (beside ? client.width() - corner.width() : client.width()) - 1;
    };
    QTextOption option;
    option.setWrapMode(break_words ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    paper_layout_t out;
    int y = first_y;
    const auto add_row = [&](std::size_t line, const QString& text, int x) {
        // Tests the text's height without the two pixels of spacing, which the last row does not
        // need. Once false it stays false.
        out.fits = out.fits && y + fm.height() <= client.height();
        out.rows.push_back({line, text, x, y});
        y += line_step(font);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Builds the time part again to find where the summary starts, so it has to match what
        // day_lines put in front, with the same hour_24.
        const QString time = lines[i].all_day ? all_day_prefix()
                                              : appointment_line_text(lines[i].when, std::string(), hour_24);
        const QString summary = lines[i].text.mid(time.size());
        const int summary_x = line_text_x + fm.horizontalAdvance(time);
        // With 7-pixel letters and a time of 7 characters the summary starts at 59 and needs 84
        // pixels. A client 160 wide leaves 100, so later rows begin at 59 too; one 120 wide leaves
        // 60, and they begin at 24.
        const int indent = client.width() - 1 - summary_x >= least ? summary_x
                                                                   : line_text_x + 2 * fm.averageCharWidth();
        QTextLayout layout(summary, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool first = true;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            const int left = first ? summary_x : indent;
            // Worked out for each row, as y has moved on and the row may now be beside the corner.
            // One letter is the least width, so a very narrow cell never gives zero or less.
            const int width = std::max(right_at(y) - left, fm.averageCharWidth());
            row.setLineWidth(width);
            // In whole-word mode a word that is too long sticks out of its row; this is how the
            // caller learns of it.
            out.whole_words = out.whole_words && row.naturalTextWidth() <= width;
            QString text = summary.mid(row.textStart(), row.textLength());
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            // The first row was measured from the summary's start but is drawn from the line's
            // start, with the time in front.
            add_row(i, first ? time + text : text, first ? line_text_x : left);
            first = false;
        }
        layout.endLayout();
        // Should the layout give no row at all, the time still gets one.
        if (first)
            add_row(i, time, line_text_x);
    }
    return out;
}

}  // namespace

bool draw_day_lines_wrapped(QPainter& p, view_context_c& frame, std::time_t noon, int first_y, const QSize& client,
                            const QSize& corner)
{
    calendar_c* book = frame.book();
    if (!book)
        return false;
    const QFont base = pixel_font(frame.view_font());
    const int largest = base.pixelSize();
    // Letters shrink to three quarters at most: from 16 pixels the sizes tried are 16, 15, 14, 13
    // and 12.
    const int smallest = std::max(1, largest * 3 / 4);
    QFont font = base;
    font.setPixelSize(smallest);
    // Every line takes a row at least; one line more than the smallest font
    // has rows for tells whether the day holds more.
    const int room = std::max(0, client.height() - first_y);
    // The extra row is one that fits without its spacing. With text 12 high, a step of 14 and room
    // for 55, the division gives 3, yet a fourth row ends at 42 + 12 = 54. A fifth line cannot fit
    // and so proves an overflow.
    const std::size_t most = static_cast<std::size_t>(room / line_step(font)) + 1;
    const std::vector<appointment_line_t> lines = day_lines(*book, noon, frame.hour_24(), most + 1);

    // The largest letters in which everything fits, with whole words if
    // any size allows them; else the smallest, as far as it goes.
    const auto lay_out = [&](int size, bool break_words) {
        // Changes the shared font, which is meant to stay: the loops stop at the first size that
        // works, and the drawing below uses the font as it was left.
        font.setPixelSize(size);
        return lay_out_rows(lines, font, frame.hour_24(), first_y, client, corner, break_words);
    };
    paper_layout_t layout;
    bool found = false;
    // Every size is tried with whole words before any word is broken, so smaller letters are
    // preferred to split words.
    for (bool break_words : {false, true}) {
        for (int size = largest; size >= smallest && !found; --size) {
            layout = lay_out(size, break_words);
            found = layout.fits && (break_words || layout.whole_words);
        }
    }
    // Rows that still pass the bottom are left out below, and the mark tells of them.
    if (!found)
        layout = lay_out(smallest, true);

    p.setFont(font);
    const QFontMetrics fm(font);
    const QColor normal = window_text_colour();
    const QColor grey = grey_text_colour();
    // An index no row has, so the first row sets the pen and draws its icon.
    std::size_t line = lines.size();
    for (const paper_row_t& row : layout.rows) {
        // Rows only go down, so the first that does not fit ends the drawing.
        if (row.y + fm.height() > client.height())
            break;
        if (row.line != line) {
            line = row.line;
            if (const QPixmap* icon = status_icon(frame, lines[line].icon))
                draw_status_icon(p, *icon, line_icon_x, row.y + 1);
            p.setPen(lines[line].readonly ? grey : normal);
        }
        p.drawText(row.x, row.y + fm.ascent(), row.text);
    }
    if (!layout.fits)
        draw_more_mark(p, font, QSize(client.width() - corner.width(), client.height()));
    return true;
}

// Centred on its own, without regard to the month's text at the left. It leaves its font and pen
// set on the painter.
void draw_book_title(QPainter& p, const calendar_c& book, int width)
{
    const QFont font = default_font();
    p.setFont(font);
    p.setPen(window_text_colour());
    const QFontMetrics fm(font);
    const QString title = from_model_text(book.title);
    p.drawText(width / 2 - fm.horizontalAdvance(title) / 2, 2 + fm.ascent(), title);
}

void paint_bordered(QPainter& p, const QRect& outer, const std::function<void(QPainter&, const QSize&)>& draw)
{
    // Unused grid positions have empty rectangles and end here.
    if (outer.width() <= 0 || outer.height() <= 0)
        return;
    p.save();
    p.setPen(border_colour());
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's size, hence the -1.
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    // A 100 x 80 outer rectangle leaves a client of 98 x 78 inside the border.
    const QRect client = outer.adjusted(1, 1, -1, -1);
    if (client.width() > 0 && client.height() > 0) {
        p.translate(client.topLeft());
        // Set after the translation, so draw works in client coordinates and cannot paint over the
        // border or its neighbours; restore undoes both.
        p.setClipRect(QRect(QPoint(0, 0), client.size()), Qt::IntersectClip);
        p.fillRect(QRect(QPoint(0, 0), client.size()), background_colour());
        draw(p, client.size());
    }
    p.restore();
}

const QCursor& dblclk_view_cursor()
{
    // Made at the first call, not at program start, because Qt needs its application object before
    // a cursor can be made.
    static const QCursor cursor = dblclk_cursor();
    return cursor;
}
