// The week view: a title strip over seven day panes, Monday to Sunday of the
// week that holds the frame's current date, in two or three columns
// (Saturday above Sunday in one cell of the arrangement).
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <ctime>

#include "views/view_common.h"

class QPainter;
class view_context_c;

class week_title_c : public QWidget {
    Q_OBJECT
public:
    week_title_c(QWidget* parent, view_context_c* frame);
    view_context_c* frame;

    // Draws the strip's client area of the given size.
    void draw(QPainter& p, const QSize& client) const;
    static void draw(QPainter& p, const QSize& client, const view_context_c& frame);

    // "%s %d": month and year of the Monday of the week of `date`.
    static QString month_text(std::time_t date);
    // "Week %d" of the Monday of the week of `date`.
    static QString week_text(std::time_t date);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class week_column_c : public QWidget {
    Q_OBJECT
public:
    week_column_c(QWidget* parent, int index, view_context_c* frame);
    std::int16_t pane_index;  // 0 = Monday ... 6 = Sunday
    view_context_c* frame;

    void draw(QPainter& p, const QSize& client) const;
    static void draw(QPainter& p, const QSize& client, view_context_c& frame, int index, surface_t surface);

    // Whether the pane holds the current date.
    static bool is_selected(const view_context_c& frame, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class week_view_c : public QWidget {
    Q_OBJECT
public:
    week_view_c(QWidget* host, view_context_c* frame);
    ~week_view_c() override;

    view_context_c* frame;
    std::int16_t columns = 0;  // the arrangement in force; 0 before the first
    week_title_c* title_win;
    std::array<week_column_c*, 7> day_wins{};

    // Rectangles of the title strip (0) and of the panes Monday to Sunday
    // (1-7) in a view of `size`, in two or three columns.
    static std::array<QRect, 8> layout(int columns, const QSize& size);

    // Re-arranges the panes when `week_3column` asks for another
    // arrangement than the one in force.
    void arrange();
    // Arranges as the settings ask and redraws every pane.
    void refresh();

    // Draws the whole view (title strip and panes with their borders) into
    // `rect`, as the settings and the current date say, as on paper (a
    // printout's page).
    void paint(QPainter& p, const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int wanted_columns() const;
    void update_accessible_names();
    void place_children();
};
