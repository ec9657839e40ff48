/*
 * Builds a one-day view from ordinary child labels and line edits, with the date title, book title
 * and status icons painted around them. The constructor makes the widgets once. refresh() then
 * writes the book's occurrences into them by start hour, and commit_rows() goes the other way,
 * turning typed fields into new appointments in the book. The two are linked by each field's
 * modified flag, which filling a row clears and typing sets. The frame supplies the date, the book
 * and the hour form, and may be null everywhere except in paint() and row_start(), whose callers
 * here check it first.
 */
#include "views/dayview.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <new>

#include "platform/view_context.h"
#include "platform/gui_text.h"
#include "datetime/nls.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "platform/dialog_units.h"
#include "platform/message_box.h"
#include "views/view_common.h"

namespace {

// Positions of the rows, in dialog units.
constexpr int hour_x = 10, hour_w = 25, label_h = 8;
constexpr int notice_x = 36, notice_w = 30;
constexpr int edit_x = 70, edit_w = 174, edit_h = 12;
// Row r has its labels at 30 + 11r and its field at 28 + 11r, so row 12 starts at 162 and 160.
// Fields are 12 high on a step of 11, so neighbours overlap by one unit.
constexpr int label_y0 = 30, edit_y0 = 28, row_step = 11;
// The edit fields end this far left of the view's right edge.
constexpr int edit_right_margin = 20;

constexpr QPoint date_title_pos(10, 25);
// Both values are in seconds: one hour long, with notice half an hour ahead.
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

}  // namespace

// The widgets are created as children of the view, which deletes them; the arrays only point at
// them. Field widths set here last until the first resize, when fit_edits() takes over.
dayview_dialog_c::dayview_dialog_c(QWidget* host, view_context_c* f) : QWidget(host), frame(f)
{
    setObjectName(QStringLiteral("day_view"));
    setFont(dialog_font());
    setCursor(dblclk_view_cursor());
    // Keyboard focus belongs to the row fields, not to the view behind them.
    setFocusPolicy(Qt::NoFocus);

    const dialog_units_c du(font());
    // "(-00:00)" fits whole in the room up to the edit field.
    const int notice_width = std::min(std::max(du.x(notice_w), fontMetrics().horizontalAdvance(notice_text(0)) + 1),
                                      du.x(edit_x - notice_x));
    for (int r = 0; r < row_count; ++r) {
        const auto i = static_cast<std::size_t>(r);
        auto* hour = new QLabel(this);
        hour->setObjectName(QStringLiteral("hour_label_%1").arg(r));
        hour->setGeometry(du.rect(hour_x, label_y0 + row_step * r, hour_w, label_h));
        hour_labels_[i] = hour;

        auto* notice = new QLabel(QStringLiteral("(-00:00)"), this);
        notice->setObjectName(QStringLiteral("notice_label_%1").arg(r));
        notice->setGeometry(du.x(notice_x), du.y(label_y0 + row_step * r), notice_width, du.y(label_h));
        notice_labels_[i] = notice;

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("row_edit_%1").arg(r));
        edit->setGeometry(du.rect(edit_x, edit_y0 + row_step * r, edit_w, edit_h));
        edit->setValidator(new utf8_length_validator_c(model_text_max, edit));
        // Enter in one field commits the typing of all rows, not just its own.
        connect(edit, &QLineEdit::returnPressed, this, &dayview_dialog_c::commit_rows);
        edits_[i] = edit;
    }
    for (std::size_t i = 1; i < edits_.size(); ++i)
        setTabOrder(edits_[i - 1], edits_[i]);
    set_hour_labels();
}

dayview_dialog_c::~dayview_dialog_c() = default;

// Row 0 gives " 7:00a", row 5 "12:00p" and row 6 " 1:00p", or "13:00" in the 24-hour form. Noon
// needs its own case because subtracting 12 would show it as 0.
QString dayview_dialog_c::hour_label_text(int row, bool hour_24)
{
    const int h = row + first_hour;
    if (hour_24)
        return QString::asprintf("%2d:%02d", h, 0);
    if (h == 12)
        return QString::asprintf("%2d:%02d%c", 12, 0, 'p');
    if (h > 12)
        return QString::asprintf("%2d:%02d%c", h - 12, 0, 'p');
    return QString::asprintf("%2d:%02d%c", h, 0, 'a');
}

// Whole minutes only, the remaining seconds being dropped: 5400 gives "(-01:30)", and 1859 gives
// "(-00:30)".
QString dayview_dialog_c::notice_text(long lead)
{
    return QString::asprintf("(-%02ld:%02ld)", lead / SECS_PER_HOUR, (lead % SECS_PER_HOUR) / SECS_PER_MINUTE);
}

QString dayview_dialog_c::date_title(std::time_t date)
{
    return long_date_text(date);
}

void dayview_dialog_c::set_hour_labels()
{
    const bool hour_24 = frame && frame->hour_24();
    for (int r = 0; r < row_count; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const QString hour = hour_label_text(r, hour_24);
        hour_labels_[i]->setText(hour);
        // A row's field is known to a screen reader by its hour.
        edits_[i]->setAccessibleName(hour.trimmed());
    }
    labels_hour_24_ = hour_24 ? 1 : 0;
}

// Reads the frame's date at the moment of the call and needs a non-null frame.
std::time_t dayview_dialog_c::row_start(int row) const
{
    return local_time_on(frame->current_date(), 0, first_hour + row, 0, 0);
}

void dayview_dialog_c::refresh()
{
    // Every row is emptied first, so hours without an occurrence, or a view without a book, show
    // nothing of the previous day. setText() also clears the modified flag, so text filled in here
    // is never taken for typing by commit_rows().
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        edits_[i]->setText(QString());
        notice_labels_[i]->setText(QString());
    }
    set_hour_labels();
    icons_.clear();
    app_book_c* book = frame ? frame->book() : nullptr;
    if (book) {
        const std::time_t first = row_start(0);
        const std::time_t last = row_start(row_count - 1);
        list_range(*book, first, last, [this](app_base_c& r, std::time_t when) {
            // A later occurrence in the same hour takes the row's texts.
            const int row = local_fields(when).tm_hour - first_hour;
            // An occurrence at 16:20 goes to row 9; one at 6:30 would give -1 and has no row to go
            // to.
            if (row < 0 || row >= row_count)
                return true;
            const auto i = static_cast<std::size_t>(row);
            // A text of an older calendar may grow beyond the field's bound in
            // UTF-8: shown as it would be stored, so the row stays editable.
            edits_[i]->setText(QString::fromUtf8(cut_text(to_model_text(from_model_text(std::string(r.summary()))))));
            // Shows a long summary from its beginning rather than its end.
            edits_[i]->setCursorPosition(0);
            notice_labels_[i]->setText(notice_text(r.notice_lead()));
            // Zero means no icon. Unlike the texts, icons are collected for each occurrence, so a
            // row can have several.
            if (const int icon = status_icon_id(r))
                icons_.push_back({row, icon});
            return true;
        });
    }
    update();
}

// Editing a row that already shows an appointment adds another and leaves the existing one alone.
// Start times come from the frame's date at the time of the call, so typing has to be committed
// before the date moves on to land on its own day.
void dayview_dialog_c::commit_rows()
{
    app_book_c* book = frame ? frame->book() : nullptr;
    if (!book)
        return;
    for (int r = 0; r < row_count; ++r) {
        QLineEdit* field = edits_[static_cast<std::size_t>(r)];
        if (!field->isModified())
            continue;
        // Committed once: a second Enter does not add the row again.
        field->setModified(false);
        const QString text = field->text();
        // A row the user cleared adds nothing and deletes nothing.
        if (text.isEmpty())
            continue;
        std::unique_ptr<app_1time_c> app;
        try {
            app = std::make_unique<app_1time_c>(false);
            app->set_start(row_start(r));
            app->set_duration(new_duration);
            app->set_notice_lead(new_notice_lead);
            app->set_summary(to_model_text(text));
            // The book takes ownership here, once the appointment is completely set up.
            book->onetime.add(std::move(app));
        } catch (const std::bad_alloc&) {
            message_box(this, QStringLiteral("Internal Error: Out of memory!"), mb_icon::warning, mb_buttons::ok);
            // Rows above are already in the book; those below keep their modified flag, so a later
            // commit takes them up.
            return;
        }
    }
}

void dayview_dialog_c::paint(QPainter& p, const QRect& rect, bool controls) const
{
    p.save();
    // With the origin at the corner of `rect`, the child widgets' own geometry can be used
    // unchanged.
    p.translate(rect.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), rect.size()), Qt::IntersectClip);
    if (controls) {
        p.fillRect(QRect(QPoint(0, 0), rect.size()), palette().color(QPalette::Window));
        const QFont font = pixel_font(this->font());
        p.setFont(font);
        const QFontMetrics fm(font);
        for (std::size_t i = 0; i < edits_.size(); ++i) {
            p.setPen(window_text_colour());
            for (const QLabel* label : {hour_labels_[i], notice_labels_[i]}) {
                const QRect g = label->geometry();
                p.drawText(g.left(), g.top() + fm.ascent(), label->text());
            }
            // The field as it would be in a view of the page's width, whatever
            // the size of the window.
            QRect g = edits_[i]->geometry();
            // With a page 400 wide and a field starting at 100, the width is 400 - 20 - 100 = 280.
            g.setWidth(std::max(0, rect.width() - edit_right_margin - g.left()));
            p.fillRect(g, background_colour());
            p.setPen(border_colour());
            p.drawRect(g.adjusted(0, 0, -1, -1));
            p.setPen(window_text_colour());
            // The inner save confines the text clip to this field; otherwise the next row would be
            // clipped to it too.
            p.save();
            p.setClipRect(g.adjusted(2, 1, -2, -1), Qt::IntersectClip);
            p.drawText(g.left() + 3, g.top() + (g.height() - fm.height()) / 2 + fm.ascent(), edits_[i]->text());
            p.restore();
        }
    }

    const QFont title_font = default_font();
    const QFontMetrics tm(title_font);
    p.setFont(title_font);
    p.setPen(window_text_colour());
    p.drawText(date_title_pos.x(), date_title_pos.y() + tm.ascent(), date_title(frame->current_date()));

    if (const app_book_c* book = frame->book()) {
        draw_book_title(p, *book, rect.width());
        // Icons of one row share a position, so a later one is drawn over an earlier one.
        for (const row_icon_t& icon : icons_) {
            const QLabel* label = notice_labels_[static_cast<std::size_t>(icon.row)];
            if (const QPixmap* pixmap = status_icon(*frame, icon.icon))
                draw_status_icon(p, *pixmap, 0, label->geometry().top() + 2);
        }
    }
    p.restore();
}

void dayview_dialog_c::paintEvent(QPaintEvent*)
{
    if (!frame)
        return;
    // The hour form may have changed in the settings since the rows were
    // filled; the labels follow without discarding the user's typing.
    if (labels_hour_24_ != (frame->hour_24() ? 1 : 0))
        QMetaObject::invokeMethod(
            this, [this] { set_hour_labels(); }, Qt::QueuedConnection);
    QPainter p(this);
    // On screen the labels and fields draw themselves, so the rows are left out.
    paint(p, rect(), false);
}

// Only the right edge moves with the view; in a view too narrow for a field its width stops at 0
// instead of going negative.
void dayview_dialog_c::fit_edits()
{
    for (QLineEdit* field : edits_) {
        const QRect g = field->geometry();
        const int right = width() - edit_right_margin;
        field->setGeometry(g.left(), g.top(), std::max(0, right - g.left()), g.height());
    }
}

void dayview_dialog_c::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit_edits();
    update();
}

// The event is accepted even without a book, so the double click does not travel on to the host.
void dayview_dialog_c::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (frame && frame->book())
        frame->open_editor(frame->current_date());
}

// Accepting these keys keeps them from reaching the parent widget, which could act on them; all
// others take the usual path.
void dayview_dialog_c::keyPressEvent(QKeyEvent* event)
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
