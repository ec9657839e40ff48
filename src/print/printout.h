// The printout: the view shown in the frame's client area (the view host)
// drawn onto a page, as vectors, by the views' own paint functions.
//
// The page shows what the client area would show at the size of the page:
// the view is laid out for the page's printable size converted to screen
// pixels (page_view_size), and the painter maps those pixels onto the page's
// device pixels, each axis by its own factor. The view therefore takes the
// page's proportions, not the window's: a portrait page gets a tall month
// grid, a landscape page a wide one, and the fonts, which the views give in
// pixels, grow with the page. Nothing is rendered into a bitmap; text stays
// text and lines stay lines in a PDF.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include <string>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class calendar_c;
class view_host_c;

// The page numbers of a printing, the printer's setup data of the old
// platform: the pages asked for (from, to; 0 for all) and the pages there are
// (min, max). The preview steps through them.
struct page_range_t {
    int from_page = 0;
    int to_page = 0;
    int min_page = 0;
    int max_page = 0;
};

// The printable size of `page` in pixels of a screen with the given logical
// resolution, each axis rounded to the nearest pixel.
QSize page_view_size(const QPaintDevice& page, int screen_dpi_x, int screen_dpi_y);
// The same for the primary screen (96 dots per inch without one).
QSize page_view_size(const QPaintDevice& page);

// The name a printout goes by: the document's title, the job's name in the
// print queue and what the print dialog makes the default file name of. It
// is the calendar's title, or where that is empty the name of its file
// without the folder; the program's name when there is neither.
QString printout_title(const calendar_c* book, const std::string& file_name);

class printout_c {
public:
    // `print_window` is the view host whose shown view is printed.
    printout_c(const QString& title, const view_host_c& print_window);

    // The document title: the job's name in the print queue.
    const QString& title() const { return title_; }

    page_range_t& page_range() { return pages_; }
    const page_range_t& page_range() const { return pages_; }

    // What the print dialog offers: all four 0, so no page range.
    static void get_dialog_info(int& min_page, int& max_page, int& from_page, int& to_page);

    // Before the pages are printed: the minimum page 1, the maximum page 1
    // (or the count of set_pages).
    void begin_printing();

    // Whether `page` lies from the minimum through the maximum page.
    bool has_page(int page) const;

    // Draws `page` onto a painter that is open on a page (a printer, a PDF
    // writer, a page of the preview), filling its printable area.
    void print_page(QPainter& p, int page) const;

    // A printout of several pages (the command line's): `turn_to` brings the
    // view to a page before it is drawn. The window's printout has one page
    // and turns nothing.
    void set_pages(int count, std::function<void(int page)> turn_to);

    // begin_printing, then every page of the range (all pages while the
    // from-page is 0), each on a page of its own. False when nothing could
    // be painted on the device (a printer that cannot be started).
    bool print(QPagedPaintDevice& device);

private:
    QString title_;
    const view_host_c& print_window_;
    page_range_t pages_;
    int page_count_ = 1;
    std::function<void(int)> turn_to_;
};
