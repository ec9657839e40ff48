#include "views/day_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <new>

#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/dialog_units.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"
#include "platform/view_context.h"
#include "views/view_common.h"

namespace {

// Positions of a line's parts, in dialog units: the hour (or the
// occurrence's time), the notice lead and the field.
constexpr int hour_x = 10, label_h = 8;
constexpr int notice_x = 36;
constexpr int edit_x = 70, edit_h = 12;
constexpr int label_dy = 2, line_step_du = 11;
// The top of the first line: below the titles.
constexpr int lines_top = 28;
// The edit fields end this far left of the view's right edge.
constexpr int edit_right_margin = 20;

constexpr QPoint date_title_pos(10, 25);
constexpr int new_duration = 3600;
constexpr int new_notice_lead = 1800;

QFont dialog_font()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    return font;
}

// The pixel places of a line's parts in a font.
struct line_geometry_t {
    explicit line_geometry_t(const QFont& font)
    {
        const dialog_units_c du(font);
        step = du.y(line_step_du);
        top = du.y(lines_top);
        label_top = du.y(label_dy);
        label_height = du.y(label_h);
        hour_left = du.x(hour_x);
        hour_width = du.x(notice_x - hour_x);
        notice_left = du.x(notice_x);
        edit_left = du.x(edit_x);
        edit_height = du.y(edit_h);
    }
    int step, top, label_top, label_height, hour_left, hour_width, notice_left, edit_left, edit_height;
};

// The shown text of a summary: a text of an older calendar may grow beyond
// the field's bound in UTF-8, and is shown as it would be stored, so the
// line stays editable.
QString shown_summary(const appointment_c& r)
{
    return QString::fromUtf8(cut_text(to_model_text(from_model_text(std::string(r.summary())))));
}

// "%2d:%02d", with the suffix "a" or "p" in the 12-hour form, where the
// hour 0 stays 0 and 12 is noon.
QString clock_text(int hour, int minute, bool hour_24)
{
    if (hour_24)
        return QString::asprintf("%2d:%02d", hour, minute);
    return QString::asprintf("%2d:%02d%c", hour > 12 ? hour - 12 : hour, minute, hour >= 12 ? 'p' : 'a');
}

// The hour column and the notice lead of an occurrence's line, and its
// status picture, with the line's top at y.
void draw_line_labels(QPainter& p, const view_context_c& frame, const line_geometry_t& g, const QString& hour,
                      const day_view_c::line_t* line, int y)
{
    const QFontMetrics fm(p.font());
    const int base = y + g.label_top + fm.ascent();
    p.setPen(line && line->readonly ? grey_text_colour() : window_text_colour());
    p.drawText(g.hour_left, base, hour);
    if (!line)
        return;
    // An all-day notice is at a time of day, not a lead before a start:
    // its label takes the place of the lead.
    if (!line->all_day)
        p.drawText(g.notice_left, base, day_view_c::notice_text(line->notice_lead));
    if (const QPixmap* pixmap = status_icon(frame, line->icon))
        draw_status_icon(p, *pixmap, 0, y + g.label_top + 2);
}

}  // namespace

// The scrolled area with the lines: the fields are its children; it draws
// the times, notice leads and status pictures of the occurrence lines, and
// moves the focus through the lines in their order.
class day_rows_c : public QWidget {
public:
    day_rows_c(day_view_c* view, QWidget* parent) : QWidget(parent), view_(view) { setCursor(dblclk_view_cursor()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!view_->frame)
            return;
        QPainter p(this);
        p.setFont(pixel_font(font()));
        const line_geometry_t g(font());
        const bool hour_24 = view_->frame->hour_24();
        const int first = std::max(0, event->rect().top() / g.step - 1);
        const int last = event->rect().bottom() / g.step + 1;
        const auto& lines = view_->lines_;
        for (int i = first; i <= last && i < static_cast<int>(lines.size()); ++i) {
            const auto& line = lines[static_cast<std::size_t>(i)];
            if (!line.entry)
                draw_line_labels(p, *view_->frame, g, day_view_c::line_label(line, hour_24), &line, i * g.step);
        }
    }

    // The double-click on the lines' ground opens the editor as on the view.
    void mouseDoubleClickEvent(QMouseEvent* event) override { view_->mouseDoubleClickEvent(event); }

    bool focusNextPrevChild(bool next) override
    {
        // Tab goes round the lines, as it went round the rows.
        if (view_->move_focus(view_->focused_line(), next ? 1 : -1, true))
            return true;
        return QWidget::focusNextPrevChild(next);
    }

private:
    day_view_c* view_;
};

day_view_c::day_view_c(QWidget* host, view_context_c* f)
    : QWidget(host),
      frame(f),
      clip_(new QWidget(this)),
      bar_(new QScrollBar(Qt::Vertical, this)),
      rows_(new day_rows_c(this, clip_))
{
    setObjectName(QStringLiteral("day_view"));
    setFont(dialog_font());
    setCursor(dblclk_view_cursor());
    setFocusPolicy(Qt::NoFocus);

    clip_->setObjectName(QStringLiteral("day_lines"));
    bar_->setObjectName(QStringLiteral("day_scroll_bar"));
    bar_->setFocusPolicy(Qt::NoFocus);
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) { rows_->move(0, -value); });
    // Where the user scrolls to wins over the working hours' place.
    connect(bar_, &QScrollBar::actionTriggered, this, [this] { wanted_top_ = -1; });
    rows_->setObjectName(QStringLiteral("day_rows"));

    for (int h = 0; h < hour_count; ++h) {
        const auto i = static_cast<std::size_t>(h);
        auto* hour = new QLabel(rows_);
        hour->setObjectName(QStringLiteral("hour_label_%1").arg(h));
        hour_labels_[i] = hour;
        entries_[i] = new_field(QStringLiteral("entry_%1").arg(h));
    }
    set_hour_labels();
    for (int h = 0; h < hour_count; ++h) {
        lines_.push_back({h, true, 0, 0, false, 0, 0, {}});
        fields_.push_back(entries_[static_cast<std::size_t>(h)]);
    }
    place_lines();
}

day_view_c::~day_view_c() = default;

QString day_view_c::hour_label_text(int hour, bool hour_24)
{
    return clock_text(hour, 0, hour_24);
}

QString day_view_c::time_text(std::time_t when, bool hour_24)
{
    const std::tm f = local_fields(when);
    return clock_text(f.tm_hour, f.tm_min, hour_24);
}

QString day_view_c::line_label(const line_t& line, bool hour_24)
{
    return line.all_day ? all_day_prefix().trimmed() : time_text(line.when, hour_24);
}

QString day_view_c::notice_text(long lead)
{
    return QString::asprintf("(-%02ld:%02ld)", lead / SECS_PER_HOUR, (lead % SECS_PER_HOUR) / SECS_PER_MINUTE);
}

QString day_view_c::date_title(std::time_t date)
{
    return long_date_text(date);
}

QLineEdit* day_view_c::line_edit(std::size_t i) const
{
    return i < fields_.size() ? fields_[i] : nullptr;
}

int day_view_c::line_of(const QWidget* field) const
{
    const auto at = std::find(fields_.begin(), fields_.end(), field);
    return at == fields_.end() ? -1 : static_cast<int>(at - fields_.begin());
}

int day_view_c::focused_line() const
{
    const QWidget* focus = rows_->focusWidget();
    return focus && focus->hasFocus() ? line_of(focus) : -1;
}

void day_view_c::set_hour_labels()
{
    const bool hour_24 = frame && frame->hour_24();
    for (int h = 0; h < hour_count; ++h) {
        const auto i = static_cast<std::size_t>(h);
        const QString hour = hour_label_text(h, hour_24);
        hour_labels_[i]->setText(hour);
        // A field is known to a screen reader by its hour.
        entries_[i]->setAccessibleName(hour.trimmed());
    }
    labels_hour_24_ = hour_24 ? 1 : 0;
}

std::time_t day_view_c::hour_start(int hour) const
{
    return local_time_on(frame->current_date(), 0, hour, 0, 0);
}

QLineEdit* day_view_c::new_field(const QString& name)
{
    auto* edit = new QLineEdit(rows_);
    edit->setObjectName(name);
    edit->setValidator(new utf8_length_validator_c(model_text_max, edit));
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::returnPressed, this, &day_view_c::commit_rows);
    return edit;
}

QLineEdit* day_view_c::pooled_edit(std::size_t index)
{
    while (pool_.size() <= index)
        pool_.push_back(new_field(QStringLiteral("line_%1").arg(pool_.size())));
    return pool_[index];
}

std::vector<day_view_c::typed_t> day_view_c::take_typing() const
{
    std::vector<typed_t> typed;
    for (std::size_t i = 0; i < lines_.size() && i < fields_.size(); ++i) {
        const line_t& line = lines_[i];
        QLineEdit* field = fields_[i];
        if (field->isModified() && !line.readonly && !field->text().isEmpty())
            typed.push_back({line.hour, line.entry, line.serial, line.when, field->text()});
    }
    return typed;
}

bool day_view_c::add_typed(calendar_c& book, std::time_t start, const QString& text)
{
    try {
        auto app = std::make_unique<one_time_appointment_c>(false);
        app->set_start(start);
        app->set_duration(new_duration);
        app->set_notice_lead(new_notice_lead);
        app->set_summary(to_model_text(text));
        book.onetime.add(std::move(app));
        return true;
    } catch (const std::bad_alloc&) {
        message_box(this, QStringLiteral("Internal Error: Out of memory!"), mb_icon::warning, mb_buttons::ok);
        return false;
    }
}

void day_view_c::refresh()
{
    // A refill (a notice, the editor, a setting repaint the frame) keeps
    // what was typed and not yet entered: on the same day it stays in its
    // field; when the view moves to another day it is added to the day it
    // was typed on, as Enter would have added it.
    calendar_c* book = frame ? frame->book() : nullptr;
    std::vector<typed_t> typed = take_typing();
    const std::time_t showing = frame ? day_noon(frame->current_date()) : 0;
    if (book != shown_book_) {
        typed.clear();  // the calendar it was typed for is gone
    } else if (book && showing != shown_day_) {
        for (const typed_t& t : typed)
            if (!add_typed(*book, shown_hour_starts_[static_cast<std::size_t>(t.hour)], t.text))
                break;
        typed.clear();
    }
    shown_book_ = book;

    set_hour_labels();
    // The occurrences of the whole day: the all-day ones at the top, the
    // others by the hour they start in.
    std::vector<line_t> all_day;
    std::array<std::vector<line_t>, hour_count> by_hour;
    std::size_t occurrences = 0;
    if (book) {
        for (const day_occurrence_t& o : day_occurrences(*book, frame->current_date())) {
            const appointment_c& r = *o.record;
            const int hour = r.all_day() ? 0 : local_fields(o.when).tm_hour;
            (r.all_day() ? all_day : by_hour[static_cast<std::size_t>(hour)])
                .push_back({hour, false, r.serial(), o.when, r.is_readonly(), status_icon_id(r), r.notice_lead(),
                            shown_summary(r), r.all_day()});
            ++occurrences;
        }
    }
    lines_.clear();
    lines_.reserve(hour_count + occurrences);
    for (line_t& line : all_day)
        lines_.push_back(std::move(line));
    for (int h = 0; h < hour_count; ++h) {
        const auto i = static_cast<std::size_t>(h);
        // The hour the clocks skip in spring has no field: what was typed
        // there would start an hour later.
        const std::time_t start = frame ? hour_start(h) : 0;
        shown_hour_starts_[i] = start;
        const bool exists = !frame || local_fields(start).tm_hour == h;
        entries_[i]->setVisible(exists);
        hour_labels_[i]->setVisible(exists);
        if (exists)
            lines_.push_back({h, true, 0, start, false, 0, 0, {}});
        for (line_t& line : by_hour[i])
            lines_.push_back(std::move(line));
    }

    fields_.clear();
    fields_.reserve(lines_.size());
    std::size_t pooled = 0;
    for (const line_t& line : lines_) {
        if (line.entry) {
            QLineEdit* edit = entries_[static_cast<std::size_t>(line.hour)];
            edit->setText(QString());
            fields_.push_back(edit);
            continue;
        }
        QLineEdit* edit = pooled_edit(pooled++);
        fields_.push_back(edit);
        edit->setText(line.summary);
        edit->setCursorPosition(0);
        if (edit->isReadOnly() != line.readonly) {
            edit->setReadOnly(line.readonly);
            // Grey on the window's ground, as the other views show them.
            QPalette palette = edit->palette();
            if (line.readonly) {
                palette.setColor(QPalette::Text, grey_text_colour());
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
            } else {
                palette = QPalette();
            }
            edit->setPalette(palette);
        }
        edit->setAccessibleName(line_label(line, frame->hour_24()).trimmed());
        edit->setAccessibleDescription(line.readonly ? QStringLiteral("read-only: from an included calendar")
                                                     : QString());
    }
    // Only the fields a busier day used before are hidden again.
    for (std::size_t i = pooled; i < pool_shown_; ++i) {
        pool_[i]->hide();
        pool_[i]->setText(QString());
    }
    pool_shown_ = pooled;
    restore_typing(typed);
    // A new day opens on its working hours; the same day stays where it is.
    const std::time_t day = frame ? day_noon(frame->current_date()) : 0;
    const bool new_day = day != shown_day_;
    if (new_day) {
        shown_day_ = day;
        const line_geometry_t g(font());
        std::size_t first = 0;
        while (first < lines_.size() && !(lines_[first].entry && lines_[first].hour == first_working_hour))
            ++first;
        // Kept until it can be reached: a view not yet shown has no height.
        wanted_top_ = static_cast<int>(first) * g.step;
    }
    place_lines();
    if (new_day) {
        // Typing goes to the first working hour, not to a field out of sight.
        const QWidget* focus = window()->focusWidget();
        if (!focus || rows_->isAncestorOf(focus))
            entries_[first_working_hour]->setFocus(Qt::OtherFocusReason);
    }
    rows_->update();
    update();
}

void day_view_c::place_lines()
{
    const line_geometry_t g(font());
    const int bar_width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_);
    const int sight = std::max(0, height() - g.top);
    const int width = std::max(0, this->width() - bar_width);
    clip_->setGeometry(0, g.top, width, sight);
    bar_->setGeometry(width, g.top, bar_width, sight);
    const int content = static_cast<int>(lines_.size()) * g.step + std::max(0, g.edit_height - g.step) + 2;
    rows_->setGeometry(0, -bar_->value(), width, content);
    bar_->setRange(0, std::max(0, content - sight));
    bar_->setPageStep(std::max(g.step, sight - g.step));
    bar_->setSingleStep(g.step);
    if (wanted_top_ >= 0 && sight > 0) {
        bar_->setValue(wanted_top_);
        if (bar_->value() == wanted_top_)
            wanted_top_ = -1;
    }
    const int field_width = std::max(0, width - edit_right_margin - g.edit_left);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const int top = static_cast<int>(i) * g.step;
        const line_t& line = lines_[i];
        QLineEdit* edit = fields_[i];
        edit->setGeometry(g.edit_left, top, field_width, g.edit_height);
        edit->show();
        if (line.entry)
            hour_labels_[static_cast<std::size_t>(line.hour)]->setGeometry(g.hour_left, top + g.label_top, g.hour_width,
                                                                           g.label_height);
    }
}

void day_view_c::restore_typing(const std::vector<typed_t>& typed)
{
    for (const typed_t& t : typed) {
        // An appointment's line if it is still shown, else its hour's field.
        QLineEdit* field = entries_[static_cast<std::size_t>(t.hour)];
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (!t.entry && !lines_[i].entry && lines_[i].serial == t.serial && lines_[i].when == t.when)
                field = fields_[i];
        field->setText(t.text);
        field->setModified(true);
    }
}

void day_view_c::commit_rows()
{
    calendar_c* book = frame ? frame->book() : nullptr;
    // The lines belong to the book they were filled from.
    if (!book || book != shown_book_)
        return;
    bool changed = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const line_t& line = lines_[i];
        QLineEdit* field = fields_[i];
        if (!field->isModified())
            continue;
        // Committed once: a second Enter does not add the line again.
        field->setModified(false);
        const QString text = field->text();
        // An emptied line adds nothing and deletes nothing.
        if (text.isEmpty())
            continue;
        // An appointment's own line adds a new appointment at its full hour,
        // as an entry field does, and the shown one stays as it was; an
        // included one's line takes no typing at all.
        if (line.readonly)
            continue;
        if (!add_typed(*book, shown_hour_starts_[static_cast<std::size_t>(line.hour)], text))
            break;
        changed = true;
    }
    // The new appointments get lines of their own, the entry fields are free
    // again; every edited line was committed above, so no typing is lost.
    if (changed)
        frame->repaint_view();
}

bool day_view_c::move_focus(int from, int step, bool wrap)
{
    const int count = static_cast<int>(lines_.size());
    int to = from + step;
    if (wrap)
        to = (to % count + count) % count;
    if (from < 0 || to < 0 || to >= count)
        return false;
    fields_[static_cast<std::size_t>(to)]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QRect day_view_c::lines_in_sight() const
{
    return QRect(0, bar_->value(), clip_->width(), clip_->height());
}

void day_view_c::scroll_to_show(const QWidget* field)
{
    const QRect sight = lines_in_sight();
    const QRect g = field->geometry();
    if (sight.height() <= 0)
        return;
    wanted_top_ = -1;
    if (g.top() < sight.top())
        bar_->setValue(g.top());
    else if (g.bottom() > sight.bottom())
        bar_->setValue(g.bottom() - sight.height() + 1);
}

bool day_view_c::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool up = key->key() == Qt::Key_Up;
        if ((up || key->key() == Qt::Key_Down) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Leaving a line keeps what was typed, as Enter does; the lines
            // may be filled again, so the field's line is found afterwards.
            commit_rows();
            move_focus(line_of(static_cast<QWidget*>(watched)), up ? -1 : 1, false);
            return true;
        }
    }
    // A field that takes the focus, by a click, a key or the program, is
    // scrolled into sight; the window's activation leaves the place alone
    // (it gives the focus to the first field, at midnight).
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            scroll_to_show(field);
    return QWidget::eventFilter(watched, event);
}

void day_view_c::wheelEvent(QWheelEvent* event)
{
    // The wheel over the lines, their fields included, scrolls them.
    QCoreApplication::sendEvent(bar_, event);
}

void day_view_c::paint(QPainter& p, const QRect& rect, bool controls) const
{
    p.save();
    p.translate(rect.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), rect.size()), Qt::IntersectClip);
    if (controls) {
        p.fillRect(QRect(QPoint(0, 0), rect.size()), palette().color(QPalette::Window));
        const QFont font = pixel_font(this->font());
        p.setFont(font);
        const QFontMetrics fm(font);
        const line_geometry_t g(this->font());
        const bool hour_24 = frame && frame->hour_24();
        // The paper's rows: each working hour with its first appointment,
        // every other appointment on a line with its time.
        struct paper_row_t {
            QString hour;
            const line_t* line;
        };
        std::vector<paper_row_t> rows;
        bool hour_row_empty = false;
        for (const line_t& line : lines_) {
            const bool working = line.hour >= first_working_hour && line.hour <= last_working_hour;
            if (line.entry) {
                hour_row_empty = working;
                if (working)
                    rows.push_back({hour_label_text(line.hour, hour_24), nullptr});
            } else if (hour_row_empty) {
                rows.back().line = &line;
                hour_row_empty = false;
            } else {
                rows.push_back({line_label(line, hour_24), &line});
            }
        }
        const QRect field(g.edit_left, 0, std::max(0, rect.width() - edit_right_margin - g.edit_left), g.edit_height);
        int y = g.top;
        for (const paper_row_t& row : rows) {
            draw_line_labels(p, *frame, g, row.hour, row.line, y);
            const QRect box = field.translated(0, y);
            p.fillRect(box, background_colour());
            p.setPen(border_colour());
            p.drawRect(box.adjusted(0, 0, -1, -1));
            if (row.line) {
                p.setPen(row.line->readonly ? grey_text_colour() : window_text_colour());
                p.save();
                p.setClipRect(box.adjusted(2, 1, -2, -1), Qt::IntersectClip);
                p.drawText(box.left() + 3, box.top() + (box.height() - fm.height()) / 2 + fm.ascent(),
                           row.line->summary);
                p.restore();
            }
            y += g.step;
        }
        if (y > rect.height())
            draw_more_mark(p, font, rect.size());
    }

    const QFont title_font = default_font();
    const QFontMetrics tm(title_font);
    p.setFont(title_font);
    p.setPen(window_text_colour());
    p.drawText(date_title_pos.x(), date_title_pos.y() + tm.ascent(), date_title(frame->current_date()));
    if (const calendar_c* book = frame->book())
        draw_book_title(p, *book, rect.width());
    p.restore();
}

void day_view_c::paintEvent(QPaintEvent*)
{
    if (!frame)
        return;
    // The hour form may have changed in the settings since the lines were
    // filled; the labels follow without discarding the user's typing.
    if (labels_hour_24_ != (frame->hour_24() ? 1 : 0))
        QMetaObject::invokeMethod(
            this,
            [this] {
                set_hour_labels();
                rows_->update();
            },
            Qt::QueuedConnection);
    QPainter p(this);
    paint(p, rect(), false);
}

void day_view_c::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_lines();
    update();
}

void day_view_c::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (frame && frame->book())
        frame->open_editor(frame->current_date());
}

void day_view_c::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:   // committed by the field's returnPressed already
    case Qt::Key_Escape:  // never closes the view
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}
