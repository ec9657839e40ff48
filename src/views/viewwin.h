// The view host: the main frame's client area, showing one of the day, week
// and month views.
#pragma once

#include <QWidget>

class QPainter;
class QStackedLayout;
class dayview_dialog_c;
class framewin_c;
class monthview_c;
class weekview_c;

class viewwin_c : public QWidget {
    Q_OBJECT
public:
    explicit viewwin_c(QWidget* parent = nullptr);
    ~viewwin_c() override;

    // Set by the application right after the frame is made.
    framewin_c* frame = nullptr;

    // The views, made on first use and kept, so each keeps its state (the
    // month view its grid, the week view its arrangement) across switches.
    dayview_dialog_c* day_view = nullptr;
    weekview_c* week_view = nullptr;
    monthview_c* month_view = nullptr;

    // Shows the view remembered in the `view` setting.
    void setup();

    // Makes the view (303 day, 304 week, 306 month) the one shown, stores it
    // in the `view` setting and rewrites the frame's caption. Nothing happens
    // when it is shown already.
    void show_view(int id);

    // 303, 304 or 306 for the view shown, 0 for none.
    int current_view() const;

    // The window of a view, or nullptr while it was never shown.
    QWidget* view_window(int id) const;

    // Brings the view shown up to date with the book and the frame's date
    // (the day view refills its rows) and redraws it.
    void repaint_view();

    // Draws the view shown into `rect` (a printout's page).
    void paint_view(QPainter& p, const QRect& rect) const;

private:
    static int index_of(int id);
    QWidget* create_view(int id);

    QStackedLayout* stack_;
};
