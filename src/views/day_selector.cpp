/*
 * Builds a modeless month picker on a fixed grid of 42 buttons. The constructor makes and measures
 * the widgets once; after that fill_grid alone maps the month of sel_date onto them. The handlers
 * change sel_date, and first_offset, set by fill_grid, turns a button position into a day and
 * back, so the two must always describe the same month. Picking a day emits day_picked and leaves
 * the window open. Done, Escape and a close request all meet in finish, which reports the closing
 * once.
 */
#include "views/day_selector.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "platform/view_context.h"
#include "datetime/clock.h"
#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "platform/dialog_units.h"
#include "views/view_common.h"

namespace {

// The layout of the window, in dialog units.
constexpr int dialog_w = 122, dialog_h = 122;
constexpr int dialog_x = -101, dialog_y = 72;  // from the frame's client area
constexpr int letter_x[7] = {12, 25, 39, 53, 67, 81, 95};
constexpr int letter_y = 30, letter_w = 14, letter_h = 8;
constexpr int button_x0 = 11, button_y0 = 40, button_w = 14, button_h = 12;

// Result of the window when it closes.
constexpr int closed_result = 2;

}  // namespace

day_selector_c::day_selector_c(view_context_c* frame, std::time_t date, bool sunday)
    : QDialog(frame ? frame->frame_window() : nullptr), sel_date(date), sunday_first(sunday ? 1 : 0)
{
    setObjectName(QStringLiteral("day_selector"));
    setModal(false);
    setWindowTitle((frame ? frame->program_name() : QStringLiteral("Dravix")) + QStringLiteral(": Day Selector"));

    const dialog_units_c du(font());
    struct nav_t {
        const char* text;
        const char* name;
        int x, w;
        // A null action marks the Done button, which closes the window instead of changing the
        // month.
        void (day_selector_c::*action)();
    };
    const nav_t navs[] = {
        {"&<< Prev", "prev_button", 6, 28, &day_selector_c::prev_month},
        {"&Today", "today_button", 35, 25, &day_selector_c::this_month},
        {"Next >&>", "next_button", 61, 28, &day_selector_c::next_month},
        {"D&one", "done_button", 92, 23, nullptr},
    };
    std::vector<QPushButton*> nav_buttons;
    for (const nav_t& nav : navs) {
        auto* button = new QPushButton(QString::fromLatin1(nav.text), this);
        nav_buttons.push_back(button);
        button->setObjectName(QString::fromLatin1(nav.name));
        button->setGeometry(du.rect(nav.x, 3, nav.w, 14));
        if (nav.action)
            connect(button, &QPushButton::clicked, this, nav.action);
        else
            connect(button, &QPushButton::clicked, this, [this] {
                setResult(closed_result);
                finish();
            });
    }

    // The letters and day buttons are siblings of the box, not its children. The box is made first
    // because Qt stacks later siblings on top; made last, it would cover them and take their
    // clicks.
    group_ = new QGroupBox(QStringLiteral("Month Year"), this);
    group_->setObjectName(QStringLiteral("month_box"));
    group_->setGeometry(du.rect(6, 19, 109, 98));

    static const char* const monday_letters[7] = {"M", "T", "W", "T", "F", "S", "S"};
    static const char* const sunday_letters[7] = {"S", "M", "T", "W", "T", "F", "S"};
    for (std::size_t c = 0; c < letters_.size(); ++c) {
        auto* letter = new QLabel(QString::fromLatin1(sunday_first ? sunday_letters[c] : monday_letters[c]), this);
        letter->setAlignment(Qt::AlignCenter);
        letter->setGeometry(du.rect(letter_x[c], letter_y, letter_w, letter_h));
        letters_[c] = letter;
    }

    for (int p = 0; p < positions; ++p) {
        auto* button = new QPushButton(QStringLiteral("XX"), this);
        button->setObjectName(QStringLiteral("day_button_%1").arg(p));
        button->setGeometry(
            du.rect(button_x0 + button_w * (p % 7), button_y0 + button_h * (p / 7), button_w, button_h));
        button->setFocusPolicy(Qt::StrongFocus);
        // The position is captured, not a day, since the day under a button changes with each
        // month.
        connect(button, &QPushButton::clicked, this, [this, p] { select_day(p); });
        buttons_[static_cast<std::size_t>(p)] = button;
    }
    row_height_ = du.y(button_h);

    resize(du.size(dialog_w, dialog_h));
    // The order matters: the texts may widen the window, placing it needs the final width, and the
    // full rectangles must be taken with all six rows in place before fill_grid subtracts a row
    // from them.
    fit_texts(nav_buttons);
    if (frame)
        place_near_frame(frame);
    full_group_rect = group_->geometry();
    full_dialog_rect = QRect(pos(), size());
    fill_grid();
}

day_selector_c::~day_selector_c() = default;

void day_selector_c::fit_texts(const std::vector<QPushButton*>& navs)
{
    // The dialog-unit layout was made for a smaller font: a button narrower
    // than its text grows and pushes the ones after it right.
    int shift = 0;
    for (QPushButton* b : navs) {
        // The shift adds up: if the first button grows by 10 pixels and the second by 4, the third
        // moves by 14.
        QRect r = b->geometry().translated(shift, 0);
        const int grow = std::max(0, b->sizeHint().width() - r.width());
        r.setWidth(r.width() + grow);
        b->setGeometry(r);
        shift += grow;
    }
    const int margin = navs.front()->x();
    // QRect::right() is the last pixel inside, hence the + 1. The left margin is repeated on the
    // right, and the window never gets narrower than it was.
    const int needed = std::max({width(), navs.back()->geometry().right() + 1 + margin,
                                 fontMetrics().horizontalAdvance(windowTitle()) + caption_reserve});
    // The month box and its buttons stay centred in the wider window.
    const int offset = (needed - width()) / 2;
    if (offset > 0) {
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (std::find(navs.begin(), navs.end(), w) == navs.end())
                w->move(w->x() + offset, w->y());
    }
    resize(needed, height());
}

void day_selector_c::place_near_frame(view_context_c* frame)
{
    const dialog_units_c du(font());
    QWidget* window = frame->frame_window();
    QWidget* client = frame->client_window() ? frame->client_window() : window;
    QPoint at = client->mapToGlobal(QPoint(0, 0)) + du.point(dialog_x, dialog_y);
    // Left of a frame at the screen's edge it would be out of reach.
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. A window wider than the screen therefore starts at its left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
}

void day_selector_c::fill_grid()
{
    group_->setTitle(month_year_text(sel_date));

    const std::time_t first = month_day_noon(sel_date, 1);
    const int first_wday = local_fields(first).tm_wday;
    first_offset = static_cast<std::int16_t>(sunday_first ? first_wday : monday_index(first_wday));
    const int n = days_in_month(first);

    for (int p = 0; p < positions; ++p) {
        QPushButton* button = buttons_[static_cast<std::size_t>(p)];
        // With Sunday first and a month starting on Wednesday, first_offset is 3: position 3 gives
        // 3 + 1 - 3 = day 1, and position 2 gives 0, a blank disabled button.
        const int day = p + 1 - first_offset;
        const bool in_month = day >= 1 && day <= n;
        button->setText(in_month ? QString::number(day) : QString());
        button->setEnabled(in_month);
        // The number alone says little to a screen reader.
        button->setAccessibleName(in_month ? long_date_text(month_day_noon(first, day)) : QString());
    }

    // Thirty days at offset 5 use 35 positions and fit five rows; at offset 6 they use 36 and need
    // the sixth. A shorter month still shows five rows.
    const int used = first_offset + n;
    const bool five_rows = used <= 35;
    for (int p = 35; p < positions; ++p)
        buttons_[static_cast<std::size_t>(p)]->setVisible(!five_rows);
    const int shrink = five_rows ? row_height_ : 0;
    // Sizes are derived from the six-row rectangles, not the current ones, so paging through
    // several five-row months does not shrink the window again each time.
    group_->setGeometry(full_group_rect.x(), full_group_rect.y(), full_group_rect.width(),
                        full_group_rect.height() - shrink);
    resize(full_dialog_rect.width(), full_dialog_rect.height() - shrink);

    focus_selected_day();
}

void day_selector_c::focus_selected_day()
{
    // The inverse of the mapping in fill_grid: offset 3 and day 15 give position 17.
    day_button(first_offset + local_fields(sel_date).tm_mday - 1)->setFocus(Qt::OtherFocusReason);
}

void day_selector_c::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opened from the frame's menu or tool bar: the keys go to the selector
    // at once, so Escape and the arrows work without a click first.
    activateWindow();
    raise();
    focus_selected_day();
}

void day_selector_c::select_day(int position)
{
    const int day = position + 1 - first_offset;
    if (day < 1 || day > days_in_month(sel_date))
        return;
    // The month stays the same, so the grid and first_offset remain valid without a refill.
    sel_date = month_day_noon(sel_date, day);
    emit day_picked(sel_date);
}

void day_selector_c::prev_month()
{
    sel_date = month_before(sel_date);
    fill_grid();
}

void day_selector_c::next_month()
{
    sel_date = month_after(sel_date);
    fill_grid();
}

void day_selector_c::this_month()
{
    // This holds the present time of day, not noon, and closing passes it on unchanged if no day
    // is picked afterwards.
    sel_date = now();
    fill_grid();
}

void day_selector_c::finish()
{
    if (finished_)
        return;
    // Set before hiding and emitting, so a slot that closes the window again cannot cause a second
    // closing signal. Nothing resets it.
    finished_ = true;
    hide();
    emit closing(sel_date);
}

void day_selector_c::dismiss()
{
    // With the flag set, a later close request finds nothing to report.
    finished_ = true;
    hide();
}

// QDialog::reject is not called, so its finished and rejected signals are not emitted; listeners
// get closing instead.
void day_selector_c::reject()
{
    // Escape.
    setResult(closed_result);
    finish();
}

void day_selector_c::closeEvent(QCloseEvent* event)
{
    event->accept();
    setResult(closed_result);
    finish();
}
