// The view host: the main frame's client area, showing one of the day, week
// and month views.
#pragma once

#include <QWidget>
#include <optional>

#include "platform/view_context.h"

class QPainter;
class QStackedLayout;
class day_view_c;
class month_view_c;
class week_view_c;

class view_host_c : public QWidget {
    Q_OBJECT
public:
    explicit view_host_c(QWidget* parent = nullptr);
    ~view_host_c() override;

    // Set by the application right after the frame is made.
    view_context_c* frame = nullptr;

    // The views, made on first use and kept, so each keeps its state (the
    // month view its grid, the week view its arrangement) across switches.
    day_view_c* day_view = nullptr;
    week_view_c* week_view = nullptr;
    month_view_c* month_view = nullptr;

    // Makes the view the one shown and tells the frame (view_shown).
    // Nothing happens when it is shown already.
    void show_view(view_kind kind);

    // The view shown; none before the first show_view.
    std::optional<view_kind> current_view() const;

    // The window of a view, or nullptr while it was never shown.
    QWidget* view_window(view_kind kind) const;

    // Brings the view shown up to date with the book and the frame's date
    // (the day view refills its rows) and redraws it.
    void repaint_view();

    // Draws the view shown into `rect` (a printout's page).
    void paint_view(QPainter& p, const QRect& rect) const;

private:
    QWidget* create_view(view_kind kind);

    QStackedLayout* stack_;
};
