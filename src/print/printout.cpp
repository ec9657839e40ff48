/*
 * Draws the frame's view onto print pages through a scaled painter, so that the view lays itself
 * out in screen pixels while the output keeps the device's resolution. print sets the page limits,
 * keeps one painter open for the whole job and hands each page to print_page, which turns the view
 * to that page before painting it. A count given to set_pages takes effect at the next
 * begin_printing, which copies it into the page range.
 */
#include "print/printout.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <utility>

#include "model/calendar.h"
#include "platform/gui_text.h"
#include "views/view_host.h"

namespace {

// a * b / c rounded to the nearest integer, the product taken before the
// division (the old platform's MulDiv).
int mul_div(int a, int b, int c)
{
    // A resolution of 0 yields a size of 0, which print_page takes as nothing to draw.
    if (c == 0)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

}  // namespace

QString printout_title(const calendar_c* book, const std::string& file_name)
{
    if (book) {
        const QString title = from_model_text(book->title).trimmed();
        if (!title.isEmpty())
            return title;
    }
    const QString file = QFileInfo(from_path(file_name)).fileName();
    return file.isEmpty() ? QStringLiteral(DRAVIX_PRODUCT_NAME) : file;
}

QSize page_view_size(const QPaintDevice& page, int screen_dpi_x, int screen_dpi_y)
{
    // A page 4488 pixels wide at 600 dpi, for a screen of 96 dpi, gives 4488 * 96 / 600 = 718.08,
    // so 718.
    return QSize(mul_div(page.width(), screen_dpi_x, page.logicalDpiX()),
                 mul_div(page.height(), screen_dpi_y, page.logicalDpiY()));
}

QSize page_view_size(const QPaintDevice& page)
{
    int dpi_x = 96;
    int dpi_y = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi_x = qRound(screen->logicalDotsPerInchX());
        dpi_y = qRound(screen->logicalDotsPerInchY());
    }
    return page_view_size(page, dpi_x, dpi_y);
}

printout_c::printout_c(const QString& title, const view_host_c& print_window)
    : title_(title), print_window_(print_window)
{
}

void printout_c::get_dialog_info(int& min_page, int& max_page, int& from_page, int& to_page)
{
    min_page = 0;
    max_page = 0;
    from_page = 0;
    to_page = 0;
}

void printout_c::begin_printing()
{
    // The from and to pages are left alone, so a range chosen beforehand survives.
    pages_.min_page = 1;
    pages_.max_page = page_count_;
}

bool printout_c::has_page(int page) const
{
    return page >= pages_.min_page && page <= pages_.max_page;
}

void printout_c::set_pages(int count, std::function<void(int)> turn_to)
{
    page_count_ = count < 1 ? 1 : count;
    turn_to_ = std::move(turn_to);
}

void printout_c::print_page(QPainter& p, int page) const
{
    const QPaintDevice* device = p.device();
    if (!device)
        return;
    if (turn_to_)
        turn_to_(page);
    const QSize view = page_view_size(*device);
    if (view.isEmpty())
        return;
    p.save();
    // Dividing by the rounded view size makes the view fill the page exactly: 718 units again span
    // 4488 pixels.
    p.scale(static_cast<qreal>(device->width()) / view.width(), static_cast<qreal>(device->height()) / view.height());
    print_window_.paint_view(p, QRect(QPoint(0, 0), view));
    p.restore();
}

bool printout_c::print(QPagedPaintDevice& device)
{
    begin_printing();
    QPainter p;
    if (!p.begin(&device))
        return false;
    bool first = true;
    for (int page = pages_.min_page; page <= pages_.max_page; ++page) {
        if (pages_.from_page != 0 && (page < pages_.from_page || page > pages_.to_page))
            continue;
        // The painter starts on the first page, so a new one is begun only between drawn pages:
        // for pages 2 to 3, once, before 3.
        if (!first && !device.newPage()) {
            p.end();
            return false;
        }
        first = false;
        print_page(p, page);
    }
    return p.end();
}
