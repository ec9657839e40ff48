// The month view: a title strip over five or six week rows of the month of
// the frame's current date; each row has Monday to Friday and a narrower
// column with Saturday above Sunday. The weeks always begin on Monday.
#pragma once

#include <QWidget>
#include <array>
#include <ctime>

#include "views/view_common.h"

class QPainter;
class view_context_c;

class month_title_c : public QWidget {
    Q_OBJECT
public:
    month_title_c(QWidget* parent, view_context_c* frame);
    view_context_c* frame;

    void draw(QPainter& p, const QSize& client) const;
    static void draw(QPainter& p, const QSize& client, const view_context_c& frame);

    // "%s %d": month and year of `date`.
    static QString month_text(std::time_t date);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class month_cell_c : public QWidget {
    Q_OBJECT
public:
    month_cell_c(QWidget* parent, int position, view_context_c* frame);
    std::time_t cell_date = 0;  // 12:00:00 of the cell's day; 0 outside the month
    view_context_c* frame;

    // Sets the cell's day (0 for none) and the pointer shown over it.
    void set_cell_date(std::time_t date);

    void draw(QPainter& p, const QSize& client) const;
    static void draw(QPainter& p, const QSize& client, view_context_c& frame, std::time_t cell_date, surface_t surface);

    // Whether a cell of `cell_date` carries the selection frame.
    static bool is_selected(const view_context_c& frame, std::time_t cell_date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The days of a month laid out on the grid: 12:00:00 of each day at its
// position (0 outside the month) and the number of rows, 5 or 6.
struct month_grid_t {
    std::array<std::time_t, 42> dates{};
    int rows = 5;
};
month_grid_t month_grid(std::time_t date);

class month_view_c : public QWidget {
    Q_OBJECT
public:
    month_view_c(QWidget* host, view_context_c* frame);
    ~month_view_c() override;

    view_context_c* frame;
    std::time_t shown_month = 0;  // a date of the month the grid was filled for
    month_title_c* title_win;
    std::array<month_cell_c*, 42> day_wins{};

    // The rows in force, 5 or 6.
    int rows() const { return rows_; }

    // Rectangles of the title strip (0) and of the 42 cells (1-42) in a view
    // of `size` with 5 or 6 rows; the cells of a sixth row that is not used
    // are empty rectangles.
    static std::array<QRect, 43> layout(int rows, const QSize& size);

    // Fills the grid for the month of the current date.
    void fill_grid();
    // Fills the grid when the current date has left the month shown, then
    // redraws every cell.
    void refresh();

    // Draws the whole view into `rect` for the current date, as on paper
    // (a printout's page).
    void paint(QPainter& p, const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The arrows move the selected day: Left and Right a day, Up and Down a
    // week, into the next or previous month too.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_accessible_names();
    bool month_changed() const;
    void place_children();

    int rows_ = 5;
    bool filled_ = false;  // the first paint always fills
};
