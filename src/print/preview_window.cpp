/*
 * Shows a printout on screen in a dialog before it goes to paper, one page at a time or two side
 * by side. Each page widget draws a single page number through the printout, while the window
 * moves the shared page range, tells the widgets their new numbers and then refreshes the tool
 * bar. Geometry runs one way: the whole-page layout, times the zoom, gives the page rectangles,
 * and the scrolled ground is sized around them. A change of zoom, window size or page count
 * therefore ends in place_pages, which needs the tool bar, the ground and the first page to exist
 * already.
 */
#include "print/preview_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/dialog_units.h"
#include "platform/resources.h"
#include "platform/view_context.h"

namespace {

// Margins of the pages in layout units (dialog units of the window's font).
constexpr int page_margin = 15;
constexpr int page_gap = 30;
// Ten characters is the length of "Page 1 - 2", the text with two one-digit pages.
constexpr int field_chars = 10;
constexpr int tool_font_points = 10;
constexpr int wheel_notch = 120;

// The tool bar's pictures, drawn here: an arrow to the left or the right,
// one page, two pages side by side.
QIcon preview_icon(int id, qreal dpr)
{
    const int size = tool_icon_size;
    // The pixmap holds size times dpr real pixels. With the ratio set before painting, the
    // coordinates below stay in logical pixels and the drawing comes out sharp on a dense screen.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    // Draws a sheet with text lines three units apart, two in from the sides. A sheet from 3.5 to
    // 20.5 gets lines at 6.5, 9.5, 12.5 and 15.5; 18.5 is no longer below the limit. It leaves the
    // brush white for whatever is drawn next.
    const auto page = [&p](const QRectF& r) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        for (qreal y = r.top() + 3; y < r.bottom() - 2; y += 3)
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    };
    switch (id) {
    case preview_window_c::cm_previous_page:
    case preview_window_c::cm_next_page: {
        QPainterPath arrow;
        const bool left = id == preview_window_c::cm_previous_page;
        // The arrow scales with the icon size: to the left the tip is at 5 and the base at size -
        // 7, to the right these are mirrored. The other pictures use fixed coordinates reaching
        // 22.5, so a smaller tool_icon_size would cut them off.
        const qreal tip = left ? 5 : size - 5;
        const qreal base = left ? size - 7 : 7;
        arrow.moveTo(tip, size / 2.0);
        arrow.lineTo(base, 5);
        arrow.lineTo(base, size - 5);
        arrow.closeSubpath();
        p.setBrush(QColor(0, 0, 128));
        p.drawPath(arrow);
        break;
    }
    case preview_window_c::cm_one_page: page(QRectF(7.5, 3.5, 10, 17)); break;
    case preview_window_c::cm_two_pages:
        page(QRectF(1.5, 3.5, 10, 17));
        page(QRectF(12.5, 3.5, 10, 17));
        break;
    case preview_window_c::cm_zoom_in:
    case preview_window_c::cm_zoom_out: {
        // A magnifying glass with a plus or a minus.
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(40, 40, 40), 1.6));
        p.drawEllipse(QRectF(3.5, 3.5, 12, 12));
        p.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
        p.setPen(QPen(QColor(0, 0, 128), 1.6));
        p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
        if (id == preview_window_c::cm_zoom_in)
            p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        break;
    }
    case preview_window_c::cm_fit_width: {
        // A page with an arrow from edge to edge.
        page(QRectF(3.5, 3.5, 17, 17));
        p.setPen(QPen(QColor(0, 0, 128), 1.6));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawLine(QPointF(5, 12), QPointF(8, 9));
        p.drawLine(QPointF(5, 12), QPointF(8, 15));
        p.drawLine(QPointF(19, 12), QPointF(16, 9));
        p.drawLine(QPointF(19, 12), QPointF(16, 15));
        break;
    }
    case preview_window_c::cm_whole_page:
        // A small page inside a frame.
        p.setBrush(Qt::NoBrush);
        // The frame comes first and unfilled; page() then sets a white brush for the sheet inside
        // it.
        p.drawRect(QRectF(2.5, 2.5, 19, 19));
        page(QRectF(8.5, 5.5, 7, 13));
        break;
    default: break;
    }
    // Painting ends before the icon copies the pixmap, as a pixmap cannot simply be shared while a
    // painter is active on it.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

// ---------------------------------------------------------------------------
// One page

preview_page_c::preview_page_c(QPrinter& printer, const printout_c& printout, QWidget* parent)
    : QPrintPreviewWidget(&printer, parent), printout_(printout)
{
    // The widget fits its one page into its own rectangle, so the window zooms by resizing the
    // widget and leaves the preview's own zoom factor alone.
    setViewMode(QPrintPreviewWidget::SinglePageView);
    setZoomMode(QPrintPreviewWidget::FitInView);
    connect(this, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { render(p); });
}

// The number is stored first, because updatePreview emits paintRequested, which comes back through
// render and reads page_.
void preview_page_c::set_page(int page)
{
    page_ = page;
    updatePreview();
}

void preview_page_c::render(QPrinter* printer) const
{
    // Page 0 is a page with nothing on it.
    QPainter p;
    // The painter is begun and ended even when no page is printed: that is what yields an empty
    // sheet for page 0 or for a number the printout does not have.
    if (!p.begin(printer))
        return;
    if (page_ > 0 && printout_.has_page(page_))
        printout_.print_page(p, page_);
    p.end();
}

// ---------------------------------------------------------------------------
// The window

preview_window_c::preview_window_c(view_context_c& frame, const view_host_c& print_window, QPrinter& printer,
                                   const QString& caption)
    : QDialog(frame.frame_window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      printer_(printer),
      printout_(caption, print_window)
{
    setObjectName(QStringLiteral("print_preview"));
    setWindowTitle(caption);
    // The printable area in device pixels, read once. Its proportions and orientation are what the
    // layout uses, so a later change to the printer's page is not followed by an open preview.
    print_extent_ = printer.pageRect(QPrinter::DevicePixel).size().toSize();
    // The window is to cover the frame's client area plus one pixel on every side. A frame without
    // a client window leaves target_ empty, and place_window then does nothing.
    if (const QWidget* client = frame.client_window())
        target_ = QRect(client->mapToGlobal(QPoint(0, 0)), client->size()).adjusted(-1, -1, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    make_tool_bar();
    layout->addWidget(tool_bar_);
    // The pages lie on a ground that grows with the zoom and scrolls.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("preview_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setBackgroundRole(QPalette::Dark);
    // The filter on the viewport serves two ends: its resizes lay the pages out again, and it
    // catches the wheel beside the pages.
    scroll_->viewport()->installEventFilter(this);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("preview_client"));
    client_->setBackgroundRole(QPalette::Dark);
    client_->setAutoFillBackground(true);
    // The scroll area takes ownership of the ground, hence no parent above. It does not resize the
    // ground by itself; place_pages does.
    scroll_->setWidget(client_);
    layout->addWidget(scroll_, 1);

    page_range_t& pages = printout_.page_range();
    // The preview starts on page 1 with one page shown, so both ends of the range are equal.
    pages = {1, 1, 1, 1};
    page1_ = new preview_page_c(printer_, printout_, client_);
    page1_->setObjectName(QStringLiteral("preview_page1"));
    watch_wheel(*page1_);
    // Two pages are offered for upright paper; landscape pages already take the full width of the
    // window.
    command_action(cm_two_pages)->setEnabled(!landscape());
    command_action(cm_previous_page)->setEnabled(false);
    // The order matters: the window gets its size, activating the layout passes it on to the
    // scroll area, and room() then gives place_pages a real size before the window is first shown.
    place_window();
    layout->activate();
    place_pages();
}

preview_window_c::~preview_window_c() = default;

void preview_window_c::make_tool_bar()
{
    tool_bar_ = new QToolBar(this);
    tool_bar_->setObjectName(QStringLiteral("preview_tool_bar"));
    QFont font = tool_bar_->font();
    font.setPointSize(tool_font_points);
    tool_bar_->setFont(font);
    tool_bar_->setIconSize(QSize(tool_icon_size, tool_icon_size));
    // The application's ratio is the highest among the screens, so the icons are fine enough for
    // whichever screen shows the window.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const auto add = [&](int id, const char* name, const QString& tip) {
        QAction* action = tool_bar_->addAction(preview_icon(id, dpr), tip);
        action->setObjectName(QLatin1String(name));
        // The command id travels in the action's data, where command_action finds it again.
        action->setData(id);
        return action;
    };
    const auto space = [&](int width) {
        auto* gap = new QWidget(tool_bar_);
        gap->setFixedWidth(width);
        tool_bar_->addWidget(gap);
    };
    connect(add(cm_previous_page, "preview_previous", tr("Previous page")), &QAction::triggered, this,
            &preview_window_c::previous_page);
    connect(add(cm_next_page, "preview_next", tr("Next page")), &QAction::triggered, this,
            &preview_window_c::next_page);
    space(6);
    auto* modes = new QActionGroup(this);
    modes->setExclusive(true);
    QAction* one = add(cm_one_page, "preview_one_page", tr("One page"));
    QAction* two = add(cm_two_pages, "preview_two_pages", tr("Two pages"));
    for (QAction* mode : {one, two}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    one->setChecked(true);
    // These use triggered and not toggled, so the setChecked calls in one_page and two_pages do
    // not call the slots again.
    connect(one, &QAction::triggered, this, &preview_window_c::one_page);
    connect(two, &QAction::triggered, this, &preview_window_c::two_pages);
    space(12);
    page_field_ = new QLabel(QStringLiteral("Page 1"), tool_bar_);
    page_field_->setObjectName(QStringLiteral("preview_page_text"));
    page_field_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    page_field_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The width is fixed so that the buttons after the field stay put when its text changes. With
    // characters 7 wide and a frame of 1 it is 70 + 2 + 4 = 76 pixels.
    page_field_->setFixedWidth(page_field_->fontMetrics().averageCharWidth() * field_chars +
                               2 * page_field_->frameWidth() + 4);
    tool_bar_->addWidget(page_field_);

    space(12);
    QAction* out = add(cm_zoom_out, "preview_zoom_out", tr("Zoom out"));
    out->setShortcuts({QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Underscore)});
    connect(out, &QAction::triggered, this, &preview_window_c::zoom_out);
    QAction* in = add(cm_zoom_in, "preview_zoom_in", tr("Zoom in"));
    // Ctrl with the key that bears "+" also where "+" needs Shift.
    in->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(in, &QAction::triggered, this, &preview_window_c::zoom_in);
    connect(add(cm_fit_width, "preview_fit_width", tr("Fit to width")), &QAction::triggered, this,
            &preview_window_c::fit_width);
    QAction* whole = add(cm_whole_page, "preview_whole_page", tr("Whole page"));
    whole->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(whole, &QAction::triggered, this, &preview_window_c::whole_page);
    // Runs after the shortcuts are set, since the tip names the first shortcut of the action in
    // the platform's spelling.
    for (QAction* action : {out, in, whole})
        action->setToolTip(
            QStringLiteral("%1 (%2)").arg(action->text(), action->shortcut().toString(QKeySequence::NativeText)));
}

// Finds a button by its id. The gaps and the page field are actions of the bar too, but carry no
// data and read as 0, so 0 cannot serve as a command id. Callers use the result unchecked: a
// command they ask for must be on the bar.
QAction* preview_window_c::command_action(int id) const
{
    for (QAction* action : tool_bar_->actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

QString preview_window_c::page_text() const
{
    return page_field_->text();
}

bool preview_window_c::landscape() const
{
    // Square paper counts as upright, here as in layout.
    return print_extent_.height() < print_extent_.width();
}

// Places whole pages in the client area at zoom 1. Landscape pages take the full width between the
// margins and upright ones the full height; the other side follows from the paper and is not
// checked against the client, so it may need scrolling. An extent without area gives empty
// rectangles.
preview_window_c::pages_layout_t preview_window_c::layout(const QSize& client, const QSize& extent,
                                                          const dialog_units_c& du)
{
    pages_layout_t r;
    const int left = du.x(page_margin);
    const int top = du.y(page_margin);
    if (extent.width() <= 0 || extent.height() <= 0)
        return r;
    int width = 0;
    int height = 0;
    if (extent.height() < extent.width()) {
        width = std::max(0, client.width() - left - du.x(page_margin));
        // The proportion is cut to a whole percentage: paper of 3000 by 2000 gives 66, so a width
        // of 760 becomes a height of 501.
        height = width * (extent.height() * 100 / extent.width()) / 100;
    } else {
        height = std::max(0, client.height() - top - du.y(page_margin));
        // Upright pages take 95 percent of their true width: paper of 2000 by 3000 gives 63, so a
        // height of 560 becomes a width of 352.
        width = height * (extent.width() * 95 / extent.height()) / 100;
    }
    r.page1 = QRect(left, top, width, height);
    r.page2 = QRect(left + width + du.x(page_gap), top, width, height);
    return r;
}

void preview_window_c::place_window()
{
    if (target_.isEmpty())
        return;
    // The caption and borders lie outside the widget's own size; once the
    // window is shown they are known and the whole window fits the target.
    const QSize decoration = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    // With a target of 800 by 600 and a frame that adds 2 by 30, the widget itself becomes 798 by
    // 570. The size is fixed, so the user cannot resize the window.
    setFixedSize(target_.size() - decoration);
    move(target_.topLeft());
}

QPrinter* preview_window_c::second_printer()
{
    // A preview keeps the pictures of its pages in its printer, so two
    // previews on one printer would both show the one drawn last (the first
    // page turned blank when it was drawn again, zoomed or uncovered). The
    // second page draws on a printer of its own, set up as the frame's.
    if (!second_printer_) {
        // Made when two pages are first asked for and kept after the second page is closed, so the
        // settings copied here are those of that first time.
        second_printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (printer_.outputFormat() == QPrinter::NativeFormat)
            second_printer_->setPrinterName(printer_.printerName());
        else
            second_printer_->setOutputFormat(printer_.outputFormat());
        second_printer_->setResolution(printer_.resolution());
        second_printer_->setFullPage(printer_.fullPage());
        second_printer_->setPageLayout(printer_.pageLayout());
    }
    return second_printer_.get();
}

// The viewport's size as if no scroll bar were shown. Were the present size used, a bar appearing
// would shrink the layout, which could hide the bar again and so on. This way the resize that a
// bar causes leads place_pages to the same result and ends there.
QSize preview_window_c::room() const
{
    return scroll_->maximumViewportSize();
}

// Taken from the style, as the bars may be hidden when their thickness is needed.
int preview_window_c::scroll_bar_extent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
}

void preview_window_c::place_pages()
{
    // The whole page's place in the room the window leaves, then the pages
    // grown from its top left corner by the zoom, on a ground that holds
    // them with the same margins.
    const dialog_units_c du(font());
    const QSize view = room();
    const pages_layout_t whole = layout(view, print_extent_, du);
    const QSize size(qRound(whole.page1.width() * zoom_), qRound(whole.page1.height() * zoom_));
    const QRect r1(whole.page1.topLeft(), size);
    // Margins and gap keep their size at every zoom; the pages alone grow. The second rectangle is
    // therefore worked out anew here and not scaled from the layout's.
    const QRect r2(r1.x() + size.width() + du.x(page_gap), r1.y(), size.width(), size.height());
    const QRect& last = page2_ ? r2 : r1;
    const QSize needed(last.x() + last.width() + du.x(page_margin), last.y() + last.height() + du.y(page_margin));
    // The ground fills what the scroll bars that the pages need leave.
    const int bar = scroll_bar_extent();
    // One bar can bring the other. In a view of 800 by 600 with bars of 16, pages needing 790 by
    // 700 bring the vertical bar; that leaves 784, so the horizontal one comes too.
    bool tall = needed.height() > view.height();
    const bool wide = needed.width() > view.width() - (tall ? bar : 0);
    // The reverse case: pages needing 900 by 590 are too wide, and the horizontal bar leaves 584
    // of the height, so the vertical bar is needed as well.
    tall = tall || (wide && needed.height() > view.height() - bar);
    client_->resize(needed.expandedTo(view - QSize(tall ? bar : 0, wide ? bar : 0)));
    page1_->setGeometry(r1);
    if (page2_)
        page2_->setGeometry(r2);
    // Exact comparison works at the ends because set_zoom clamps to these very values.
    command_action(cm_zoom_in)->setEnabled(zoom_ < max_zoom);
    command_action(cm_zoom_out)->setEnabled(zoom_ > min_zoom);
}

void preview_window_c::set_zoom(double zoom)
{
    zoom = std::clamp(zoom, min_zoom, max_zoom);
    if (zoom == zoom_)
        return;
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    const QSize view = scroll_->viewport()->size();
    // The middle of the view as a fraction of the ground, taken before the ground changes. A view
    // of 800 scrolled to 100 on a ground of 1000 has its middle at 0.5; on a ground of 2000 the
    // bar then goes to 1000 - 400 = 600.
    const double mid_x = (h->value() + view.width() / 2.0) / std::max(1, client_->width());
    const double mid_y = (v->value() + view.height() / 2.0) / std::max(1, client_->height());
    zoom_ = zoom;
    place_pages();
    // Set after place_pages, when the bars have their new range; a value outside it is clamped by
    // the bar.
    h->setValue(qRound(mid_x * client_->width() - view.width() / 2.0));
    v->setValue(qRound(mid_y * client_->height() - view.height() / 2.0));
}

// Goes to the next power above the present zoom. For a zoom already on a power, the quotient of
// logarithms may come out a hair below the whole number; without the 1e-9, floor would then yield
// the present zoom again and the step would do nothing.
void preview_window_c::zoom_in()
{
    // Steps land on the powers of zoom_step, whatever fit to width chose.
    set_zoom(std::pow(zoom_step, std::floor(std::log(zoom_) / std::log(zoom_step) + 1e-9) + 1));
}

// The mirror of zoom_in, with ceil and the small amount subtracted. From a zoom between two powers
// it goes to the lower one, not a full step down.
void preview_window_c::zoom_out()
{
    set_zoom(std::pow(zoom_step, std::ceil(std::log(zoom_) / std::log(zoom_step) - 1e-9) - 1));
}

void preview_window_c::whole_page()
{
    set_zoom(1.0);
}

void preview_window_c::fit_width()
{
    const dialog_units_c du(font());
    const pages_layout_t whole = layout(room(), print_extent_, du);
    // Without a page width there is nothing to divide by.
    if (whole.page1.width() <= 0)
        return;
    const int pages = page2_ ? 2 : 1;
    // The zoom at which the shown pages fill a width, less the unscaled margins and gap. For two
    // pages 400 wide, margins of 30 and a gap of 60, a width of 1000 gives (1000 - 120) / 2 / 400
    // = 1.1.
    const auto zoom_for = [&](int width) {
        const int gaps = 2 * du.x(page_margin) + (pages - 1) * du.x(page_gap);
        return static_cast<double>(width - gaps) / pages / whole.page1.width();
    };
    double zoom = zoom_for(room().width());
    // Pages taller than the window bring a vertical scroll bar, which takes
    // its width from the pages.
    if (whole.page1.height() * zoom + 2 * du.y(page_margin) > room().height())
        zoom = zoom_for(room().width() - scroll_bar_extent());
    set_zoom(zoom);
}

// Brings buttons and text in line with the page range, so it is called after the range has
// changed. A blank second page leaves both ends equal, and the text then names one page.
void preview_window_c::update_page_controls()
{
    const page_range_t& pages = printout_.page_range();
    command_action(cm_previous_page)->setEnabled(pages.from_page != 1);
    command_action(cm_next_page)->setEnabled(pages.to_page != pages.max_page);
    if (page2_ && pages.from_page != pages.to_page)
        page_field_->setText(QStringLiteral("Page %1 - %2").arg(pages.from_page).arg(pages.to_page));
    else
        page_field_->setText(QStringLiteral("Page %1").arg(pages.from_page));
}

void preview_window_c::previous_page()
{
    page_range_t& pages = printout_.page_range();
    // Both ends move by one page even when two are shown, so pages 2 and 3 become 1 and 2 and the
    // span stays as it was.
    if (pages.min_page < pages.from_page) {
        --pages.from_page;
        --pages.to_page;
        page1_->set_page(pages.from_page);
        if (page2_)
            page2_->set_page(pages.to_page);
    }
    update_page_controls();
}

void preview_window_c::next_page()
{
    page_range_t& pages = printout_.page_range();
    // The upper end decides: with two pages shown, the last step brings the final page to the
    // right-hand side.
    if (pages.to_page < pages.max_page) {
        ++pages.from_page;
        ++pages.to_page;
        page1_->set_page(pages.from_page);
        if (page2_)
            page2_->set_page(pages.to_page);
    }
    update_page_controls();
}

void preview_window_c::one_page()
{
    command_action(cm_one_page)->setChecked(true);
    page_range_t& pages = printout_.page_range();
    if (page2_) {
        // Deleting the page also takes it out of the ground. It must be gone before place_pages,
        // which reserves room for a second page as long as page2_ is set. The first page keeps its
        // number and needs no new drawing.
        page2_.reset();
        place_pages();
        pages.to_page = pages.from_page;
    }
    update_page_controls();
}

void preview_window_c::two_pages()
{
    if (page2_)
        return;
    command_action(cm_two_pages)->setChecked(true);
    // The ground is its parent, but page2_ owns it: as a member it is destroyed before the
    // dialog's child widgets, so it is not deleted twice. It must be set before place_pages, which
    // gives it its rectangle.
    page2_ = std::make_unique<preview_page_c>(*second_printer(), printout_, client_);
    page2_->setObjectName(QStringLiteral("preview_page2"));
    watch_wheel(*page2_);
    place_pages();
    page_range_t& pages = printout_.page_range();
    // On the last page there is no next one to show. From page 3 of 3 the range steps back to 2
    // and 3 and the first page is redrawn; a printout of one page gets a blank sheet beside it and
    // keeps its range at 1. Elsewhere, page 2 of 5 becomes 2 and 3.
    if (pages.from_page == pages.max_page) {
        if (pages.from_page > 1) {
            --pages.from_page;
            pages.to_page = pages.from_page + 1;
            page1_->set_page(pages.from_page);
            page2_->set_page(pages.to_page);
        } else {
            page2_->set_page(0);
        }
    } else {
        pages.to_page = pages.from_page + 1;
        page2_->set_page(pages.to_page);
    }
    // A child added to a window that is already visible stays hidden until it is shown.
    page2_->show();
    update_page_controls();
}

void preview_window_c::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The second placing, after the one in the constructor, now takes off the frame. If that
    // changes the viewport's size, the event filter lays out the pages again.
    place_window();
}

void preview_window_c::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing from the title bar ends the dialog as rejected, just as Escape does.
    reject();
}

void preview_window_c::watch_wheel(QWidget& page)
{
    // The page's own view would take the wheel first.
    page.installEventFilter(this);
    // The parts are those that exist at this moment; a child widget the page gained later would
    // not be watched.
    for (QWidget* part : page.findChildren<QWidget*>())
        part->installEventFilter(this);
}

bool preview_window_c::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not used up: it goes on below, so the viewport still handles its own resize.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        place_pages();
    // Ctrl with the wheel zooms wherever the pointer is, over a page or
    // beside it.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A step for every notch of a wheel (120); a touch pad sends
            // its turn in smaller parts.
            wheel_turn_ += wheel->angleDelta().y();
            // The remainder stays for the next event: three turns of 50 make one step and leave
            // 30, and a single turn of 300 makes two steps and leaves 60.
            for (; wheel_turn_ >= wheel_notch; wheel_turn_ -= wheel_notch)
                zoom_in();
            for (; wheel_turn_ <= -wheel_notch; wheel_turn_ += wheel_notch)
                zoom_out();
            wheel->accept();
            // Stops the event even when the turn was too small for a step, so that nothing scrolls
            // while Ctrl is held.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
