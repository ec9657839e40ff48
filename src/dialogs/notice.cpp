/*
 * Shows one due appointment in a window that stays in front until it is answered, and supplies the
 * placing, postponing and date texts that the list of further notices shares. The constructor
 * fills and places the window; Complete, Postpone or dismiss() leads to finish(), which hides it,
 * gives the focus back and defers its deletion. Two shared states track the windows: a list of all
 * notice objects that exist, and a count of those not yet finished. The appointment is reached
 * through appointment(), which checks that the record still exists.
 */
#include "dialogs/notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "dialogs/missed_notices.h"
#include "platform/view_context.h"
#include "platform/gui_text.h"
#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "platform/attention.h"
#include "platform/dialog_units.h"
#include "platform/help_window.h"
#include "platform/message_box.h"

namespace {

// Postpone moves the notice on by this much at a time.
constexpr std::int32_t postpone_step = 300;
constexpr int cascade_step = 10;

// Pixels between a notice and the question it keeps clear of.
constexpr int gap = 8;

// Holds every notice object from the end of its constructor to its destructor, so it also contains
// answered ones that are hidden and wait for deletion.
std::vector<notice_dialog_c*>& live_notices()
{
    static std::vector<notice_dialog_c*> v;
    return v;
}

// Raised in place() and lowered once for each notice, by finish() or else by the destructor;
// counted_ records whether that is still to be done.
int& open_notices()
{
    static int n = 0;
    return n;
}

// Indexed by tm_wday, where Sunday is 0, and by tm_mon, where January is 0.
const char* const week_days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// CustomizeWindowHint drops the default title bar buttons, so the frame offers a title but no
// close button. Without a parent the window is independent of the main window, and each derived
// window arranges its own end.
answer_window_c::answer_window_c()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setModal(false);
}

void answer_window_c::reject()
{
    // Escape does not close it.
    warning_beep();
}

void answer_window_c::keyPressEvent(QKeyEvent* event)
{
    // These keys are accepted here so that QDialog does not turn them into a default button press
    // or a reject.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        warning_beep();
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void answer_window_c::closeEvent(QCloseEvent* event)
{
    // Only its answers close it.
    if (!closing_) {
        event->ignore();
        warning_beep();
        return;
    }
    // finish() sets closing_ before it hides the window, so a close that follows an answer passes.
    QDialog::closeEvent(event);
}

bool can_postpone(const appointment_c& appointment, std::time_t start, std::time_t moment)
{
    // Postponing shortens the lead, so there must be some lead left, and the start must lie
    // strictly ahead: a start equal to the moment no longer qualifies.
    return !appointment.is_recurring() && !appointment.is_readonly() && appointment.notice_lead() > 0 && start > moment;
}

void postpone_notice(appointment_c& a, std::time_t moment)
{
    // Whole steps of five minutes until the new notice time lies ahead.
    std::time_t f = a.start() - a.notice_lead();
    // Example: start 10:00, lead 900 seconds, moment 9:52. The notice time 9:45 has passed, so the
    // lead drops to 600 (9:50, also past) and then to 300 (9:55), where the loop ends, provided
    // next_time() yields these times. A lead of 0 or a result of 0 ends it too.
    while (f <= moment && a.notice_lead() > 0) {
        const std::int32_t lead = a.notice_lead();
        // The lead never becomes negative: 420 goes to 120 and then to 0.
        a.set_notice_lead(lead <= postpone_step ? 0 : lead - postpone_step);
        const std::time_t next = a.next_time(f + 1, true);
        if (next == 0)
            break;
        f = next;
    }
}

notice_dialog_c::notice_dialog_c(view_context_c* frame, appointment_c* appointment, std::time_t notice_time)
    : frame_(frame),
      appointment_(appointment),
      notice_time_(notice_time),
      serial_(appointment->serial()),
      book_(frame->book()),
      start_(occurrence_of_notice(*appointment, notice_time))
{
    setObjectName(QStringLiteral("notice_dialog"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // destroyed by finish()
    setModal(false);

    const dialog_units_c du(font());
    auto* when_caption = new QLabel(QStringLiteral("When:"), this);
    when_caption->setGeometry(du.rect(5, 8, 21, 8));
    when_ = new QLabel(QStringLiteral("Text"), this);
    when_->setObjectName(QStringLiteral("when_text"));
    when_->setGeometry(du.rect(31, 8, 149, 8));
    auto* what_caption = new QLabel(QStringLiteral("What:"), this);
    what_caption->setGeometry(du.rect(5, 20, 21, 8));
    what_ = new QPlainTextEdit(this);
    what_->setObjectName(QStringLiteral("what_text"));
    what_->setAccessibleName(QStringLiteral("What"));
    what_->setReadOnly(true);
    what_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    what_->setGeometry(du.rect(5, 30, 123, 47));
    complete_ = new QPushButton(QStringLiteral("&Complete"), this);
    complete_->setObjectName(QStringLiteral("complete"));
    complete_->setGeometry(du.rect(133, 22, 50, 14));
    postpone_ = new QPushButton(QStringLiteral("&Postpone"), this);
    postpone_->setObjectName(QStringLiteral("postpone"));
    postpone_->setGeometry(du.rect(133, 43, 50, 14));
    help_ = new QPushButton(QStringLiteral("Help"), this);
    help_->setObjectName(QStringLiteral("help"));
    help_->setGeometry(du.rect(133, 63, 50, 14));
    // Enter only beeps, whichever button has the focus.
    for (QPushButton* b : {complete_, postpone_, help_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(complete_, &QPushButton::clicked, this, &notice_dialog_c::cm_complete);
    connect(postpone_, &QPushButton::clicked, this, &notice_dialog_c::cm_postpone);
    connect(help_, &QPushButton::clicked, this, &notice_dialog_c::cm_help);
    resize(du.size(188, 85));
    setMinimumSize(size());

    // Set-up: the focus to give back, the place, the texts, the buttons.
    focus_ = QApplication::focusWidget();
    // Needs the size set by resize() above, and counts this notice as open.
    place();
    setWindowTitle(frame_->program_name() + QStringLiteral(": Appointment Notice"));
    when_->setText(when_text(start_, appointment->all_day()));
    QString comments = from_model_text(std::string(appointment->comments()));
    comments.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    what_->setPlainText(from_model_text(std::string(appointment->summary())) + QLatin1Char('\n') + comments);
    // Such appointments are not changed from here: the button reads Ok and merely closes the
    // notice.
    if (appointment->is_recurring() || appointment->is_readonly()) {
        complete_->setText(QStringLiteral("Ok"));
        postpone_->setEnabled(false);
    } else {
        // Decided once, when the notice is made. The start may pass while the window is open, so
        // cm_postpone() checks the time again.
        postpone_->setEnabled(can_postpone(*appointment, start_, now()));
    }

    frame_->register_book_window(this, [this] { dismiss(); });
    // Not the frame's child: it goes when the frame goes.
    connect(frame_->frame_window(), &QObject::destroyed, this, [this] { delete this; });
    live_notices().push_back(this);
}

notice_dialog_c::~notice_dialog_c()
{
    // Must happen for every notice, as the other functions here read through the pointers in this
    // list.
    auto& live = live_notices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Destroyed with the frame while still open.
    if (counted_) {
        counted_ = false;
        --open_notices();
    }
}

int notice_dialog_c::open_count()
{
    return open_notices();
}

QList<notice_dialog_c*> notice_dialog_c::live()
{
    // The caller gets its own list of pointers, so a notice destroyed while the caller loops does
    // not disturb the iteration, although its pointer stays in that copy.
    return QList<notice_dialog_c*>(live_notices().begin(), live_notices().end());
}

std::time_t notice_dialog_c::earliest_unanswered()
{
    std::time_t earliest = 0;
    // Notices whose appointment no longer exists are passed over. The list of further notices is
    // merged in below: 900 here and 600 there gives 600, and 0 means that nothing is waiting.
    for (const notice_dialog_c* n : live_notices())
        if (n->unanswered() && n->appointment() && (earliest == 0 || n->notice_time() < earliest))
            earliest = n->notice_time();
    if (const missed_notices_dialog_c* list = missed_notices_dialog_c::open_list())
        if (const std::time_t listed = list->earliest_notice(); listed > 0 && (earliest == 0 || listed < earliest))
            earliest = listed;
    return earliest;
}

QPoint notice_dialog_c::beside(QPoint at, QSize size, const QRect& keep_clear, const QRect& area)
{
    if (!QRect(at, size).intersects(keep_clear))
        return at;
    // Lines the window up with the top or left edge of the rectangle, moved as far as needed to
    // fit the area. The std::max matters for a window larger than the area: std::clamp requires
    // that its upper bound is not below the lower one.
    const int y = std::clamp(keep_clear.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    const int x = std::clamp(keep_clear.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    // Tried in the order right, left, below, above. QRect::right() is the last pixel inside, hence
    // the + 1: a rectangle from 400 with width 200 puts the first candidate at 600 + 8 = 608. If
    // none fits, the original place is kept despite the overlap.
    const QPoint candidates[] = {
        {keep_clear.right() + 1 + gap, y},
        {keep_clear.left() - gap - size.width(), y},
        {x, keep_clear.bottom() + 1 + gap},
        {x, keep_clear.top() - gap - size.height()},
    };
    for (const QPoint& c : candidates)
        if (area.contains(QRect(c, size)))
            return c;
    return at;
}

QPoint notice_dialog_c::next_position(const QRect& area, QSize size, const QList<QRect>& taken)
{
    const int w = size.width();
    const int h = size.height();
    const QPoint centre(area.left() + area.width() / 2 - w / 2, area.top() + area.height() / 2 - h / 2);
    const auto is_free = [&](QPoint at) {
        const QRect place(at, size);
        return std::none_of(taken.begin(), taken.end(), [&](const QRect& r) { return r.intersects(place); });
    };
    // The cells of a grid through the centre that lie wholly in the area,
    // row by row, beginning at the centre and wrapping round.
    const int pitch_x = w + gap;
    const int pitch_y = h + gap;
    const int left = centre.x() - area.left();
    const int top = centre.y() - area.top();
    // A negative offset means that the window is wider or taller than the area, so no cell could
    // fit and the grid is skipped.
    if (left >= 0 && top >= 0) {
        // Example: an area of 1000 x 800 at the origin and a window of 192 x 92 give the centre
        // place (404, 354) and pitches of 200 and 100. Columns run from -2 to 2 and rows from -3
        // to 3, which makes 35 cells, and the search starts at cell 3 * 5 + 2 = 17, the centre.
        const int first_column = -(left / pitch_x);
        const int first_row = -(top / pitch_y);
        const int columns = 1 - first_column + (area.right() + 1 - (centre.x() + w)) / pitch_x;
        const int rows = 1 - first_row + (area.bottom() + 1 - (centre.y() + h)) / pitch_y;
        const int cells = columns * rows;
        const int start = -first_row * columns - first_column;
        for (int i = 0; i < cells; ++i) {
            // The remainder wraps past the last cell to the first, so each cell is tried once.
            const int cell = (start + i) % cells;
            const QPoint at(centre.x() + (first_column + cell % columns) * pitch_x,
                            centre.y() + (first_row + cell / columns) * pitch_y);
            if (is_free(at))
                return at;
        }
    }
    // No free place: apart from each other at least by a step each.
    const int steps = static_cast<int>(taken.size() % 8);
    const QPoint stepped = centre + QPoint(cascade_step, cascade_step) * steps;
    return QPoint(std::clamp(stepped.x(), area.left(), std::max(area.left(), area.right() + 1 - w)),
                  std::clamp(stepped.y(), area.top(), std::max(area.top(), area.bottom() + 1 - h)));
}

QList<QRect> notice_dialog_c::taken_places(const QWidget* except)
{
    QList<QRect> taken;
    // An answered notice is no longer counted, so its place is free again even before the object
    // is destroyed.
    for (const notice_dialog_c* n : live_notices())
        if (n != except && n->counted_)
            taken << n->frameGeometry();
    if (const QWidget* list = missed_notices_dialog_c::open_list(); list && list != except && list->isVisible())
        taken << list->frameGeometry();
    return taken;
}

QRect notice_dialog_c::notice_area(view_context_c* frame)
{
    // On the screen that holds the main window.
    QScreen* screen = frame->frame_window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

void notice_dialog_c::place()
{
    const QRect area = notice_area(frame_);
    // Not shown yet, the window has no frame: it gets that of the others.
    QSize outer = frameGeometry().size();
    // Borrows the frame's extent from the first visible notice: if that is 300 x 200 inside and
    // 316 x 239 outside, 16 x 39 is added. With no other notice visible the size stays without a
    // frame.
    for (const notice_dialog_c* n : live_notices())
        if (n != this && n->isVisible()) {
            outer += n->frameGeometry().size() - n->size();
            break;
        }
    QPoint place = next_position(area, outer, taken_places(this));
    ++open_notices();
    counted_ = true;
    // A question the user must answer stays in sight.
    if (QWidget* question = QApplication::activeModalWidget())
        place = beside(place, outer, question->frameGeometry(), area);
    move(place);
}

QString notice_dialog_c::when_text(std::time_t t, bool all_day)
{
    const std::tm f = local_fields(t);
    // Values outside the tables fall back to their first entry, so that the lookup never reads
    // past the arrays.
    const int wday = f.tm_wday >= 0 && f.tm_wday < 7 ? f.tm_wday : 0;
    const int month = f.tm_mon >= 0 && f.tm_mon < 12 ? f.tm_mon : 0;
    if (all_day)
        return QString::asprintf("%s %s %02d %4d", week_days[wday], months[month], f.tm_mday, f.tm_year + 1900);
    return QString::asprintf("%s %s %02d %02d:%02d:%02d %4d", week_days[wday], months[month], f.tm_mday, f.tm_hour,
                             f.tm_min, f.tm_sec, f.tm_year + 1900);
}

appointment_c* notice_dialog_c::appointment() const
{
    // The editor may have deleted the record meanwhile: the address is
    // compared before anything is read through it.
    if (!appointment_ || !frame_->book() || frame_->book() != book_ || !book_->holds_record(appointment_))
        return nullptr;
    // A new record may occupy the address of a deleted one; the differing serial tells them apart.
    return appointment_->serial() == serial_ ? appointment_ : nullptr;
}

void notice_dialog_c::cm_complete()
{
    if (closing_)
        return;
    // A record that is gone, recurring or read-only is left alone, and the notice just closes.
    if (appointment_c* a = appointment(); a && !a->is_recurring() && !a->is_readonly())
        a->set_status(STATUS_CLOSED);
    finish(true);
}

void notice_dialog_c::cm_postpone()
{
    if (closing_)
        return;
    appointment_c* a = appointment();
    if (!a || a->is_recurring() || a->is_readonly()) {
        finish(true);
        return;
    }
    const std::time_t moment = now();
    // No further time from now on means the appointment has passed, and shortening the lead would
    // not help.
    if (a->next_time(moment, false) == 0) {
        // Copied first, so that the message does not read a member of a notice already given up
        // for deletion. finish() comes before the message because the notice stays on top and
        // could cover it.
        view_context_c* frame = frame_;
        finish(true);
        message_box(frame->frame_window(), QStringLiteral("Appointment has expired, you need to reschedule."),
                    mb_icon::warning, mb_buttons::ok);
        return;
    }
    postpone_notice(*a, moment);
    finish(true);
}

void notice_dialog_c::cm_help()
{
    show_help_context(help_appointment_notice);
}

void notice_dialog_c::dismiss()
{
    // The book is about to go, so the record is forgotten and the view is not redrawn.
    appointment_ = nullptr;
    finish(false);
}

void notice_dialog_c::finish(bool repaint)
{
    if (closing_)
        return;
    // Set first, so that a second answer or a dismissal arriving during the steps below does
    // nothing.
    closing_ = true;
    appointment_ = nullptr;
    hide();
    if (focus_) {
        focus_->activateWindow();
        focus_->setFocus();
    }
    if (repaint)
        frame_->repaint_view();
    // The count drops now and not in the destructor, so open_count() is right before the deferred
    // deletion runs; clearing counted_ keeps the destructor from lowering it again.
    if (counted_) {
        counted_ = false;
        --open_notices();
    }
    deleteLater();
}
