// The print preview: a modal window laid over the frame's client area that
// shows the printout's pages reduced, one or two side by side, with a tool
// bar to step through them (previous, next, one page, two pages), the
// numbers of the pages shown, and the zoom (in, out, fit to width, whole
// page; also Ctrl+plus, Ctrl+minus and Ctrl with the wheel). A zoomed page
// scrolls; the zoom stays while paging. It prints nothing itself.
#pragma once

#include <QDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRect>
#include <QSize>
#include <memory>

#include "print/printout.h"

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;
class dialog_units_c;
class view_context_c;
class view_host_c;

// One page of a printout in the preview, drawn as the printer would print
// it; page 0 is an empty page.
class preview_page_c : public QPrintPreviewWidget {
    Q_OBJECT
public:
    preview_page_c(QPrinter& printer, const printout_c& printout, QWidget* parent);

    int page() const { return page_; }
    // Shows `page` and draws it anew.
    void set_page(int page);

private:
    void render(QPrinter* printer) const;

    const printout_c& printout_;
    int page_ = 1;
};

class preview_window_c : public QDialog {
    Q_OBJECT
public:
    // The tool bar's commands, and the id of its page field.
    enum command_t : int {
        cm_previous_page = 24500,
        cm_next_page = 24501,
        cm_one_page = 24502,
        cm_two_pages = 24503,
        id_page_text = 24504,
        cm_zoom_out = 24505,
        cm_zoom_in = 24506,
        cm_fit_width = 24507,
        cm_whole_page = 24508,
    };

    // The zoom, as a factor of the whole page's size: each step in or out
    // multiplies or divides by zoom_step, within min_zoom and max_zoom.
    static constexpr double zoom_step = 1.25;
    static constexpr double min_zoom = 0.5;
    static constexpr double max_zoom = 8.0;

    // A preview of `print_window` (the frame's view host) on the frame's
    // printer, over the frame's client area.
    preview_window_c(view_context_c& frame, const view_host_c& print_window, QPrinter& printer,
                     const QString& caption = QStringLiteral("Print Preview"));
    ~preview_window_c() override;

    // The action of a tool bar command, or nullptr.
    QAction* command_action(int id) const;
    // The page field's text: "Page 1", or "Page 1 - 2" for two pages.
    QString page_text() const;

    preview_page_c* page1() const { return page1_; }
    preview_page_c* page2() const { return page2_.get(); }
    const page_range_t& page_range() const { return printout_.page_range(); }

    void previous_page();
    void next_page();
    void one_page();
    void two_pages();
    void zoom_in();
    void zoom_out();
    // The pages as wide as the window leaves, one or both side by side.
    void fit_width();
    // The whole page (or both pages) in the window: zoom 1.
    void whole_page();
    double zoom() const { return zoom_; }

    // Where the pages go in a client area of `client`: the first 15 layout
    // units from its left and top edges and as high as the client leaves
    // (15 units from its bottom) with the page's proportions, or on a
    // landscape page as wide as the client leaves; the second 30 units to the
    // right of the first, of the same size.
    struct pages_layout_t {
        QRect page1;
        QRect page2;
    };
    static pages_layout_t layout(const QSize& client, const QSize& print_extent, const dialog_units_c& units);

    // The rectangle the window takes with its frame: the frame's client area
    // and one pixel more on every side.
    QRect target() const { return target_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void make_tool_bar();
    void place_window();
    void place_pages();
    void update_page_controls();
    bool landscape() const;
    // Zooms, keeping the middle of the view where it was.
    void set_zoom(double zoom);
    // The room the pages have, without scroll bars.
    QSize room() const;
    int scroll_bar_extent() const;
    QPrinter* second_printer();
    // Ctrl with the wheel over the page zooms.
    void watch_wheel(QWidget& page);

    QPrinter& printer_;
    printout_c printout_;
    QSize print_extent_;
    QRect target_;
    QToolBar* tool_bar_ = nullptr;              // owned by the window
    QLabel* page_field_ = nullptr;              // owned by the tool bar
    QScrollArea* scroll_ = nullptr;             // owned by the window
    QWidget* client_ = nullptr;                 // owned by the scroll area
    preview_page_c* page1_ = nullptr;           // owned by the client
    std::unique_ptr<QPrinter> second_printer_;  // made before page2_, which draws on it
    std::unique_ptr<preview_page_c> page2_;
    double zoom_ = 1.0;
    int wheel_turn_ = 0;  // of the wheel with Ctrl, not yet a zoom step
};
