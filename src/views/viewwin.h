// The view host: the main frame's client area, showing one of the day, week
// and month views.
#pragma once

#include <QWidget>

class QStackedLayout;
class framewin_c;

class viewwin_c : public QWidget {
    Q_OBJECT
public:
    explicit viewwin_c(QWidget* parent = nullptr);
    ~viewwin_c() override;

    // Set by the application right after the frame is made.
    framewin_c* frame = nullptr;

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

    // Redraws the view shown (after a change of the book or the date).
    void repaint_view();

private:
    static int index_of(int id);
    QWidget* create_view(int id);

    QStackedLayout* stack_;
    // Made on first use and kept, so a view keeps its state across switches.
    QWidget* views_[3] = {nullptr, nullptr, nullptr};
};
