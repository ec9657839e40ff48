// The program's pictures, compiled in as SVG drawings and rendered at the
// size and device pixel ratio asked for.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

// Ids of the status pictures drawn beside appointments.
enum : int {
    status_closed = 1001,     // check mark: completed
    status_high = 1002,       // exclamation mark: high priority
    status_recurring = 1003,  // two circular arrows: recurring
};
constexpr int status_bitmap_size = 10;  // logical pixels, square

// Id of the Week button's picture in two columns; the command id 304 itself
// gives the three-column picture.
constexpr int week_2column_picture = 305;

// Logical size the tool bar pictures are drawn for, square.
constexpr int tool_icon_size = 24;

// The tool bar picture of a command id; a null icon for an id without one.
QIcon tool_icon(int command_id);
bool has_tool_icon(int command_id);

// A status picture, 10 x 10 logical pixels at `dpr` (its devicePixelRatio is
// set); a null pixmap for an unknown id. Each call renders anew: keep the
// result and render again only when the ratio changes.
QPixmap status_bitmap(int id, qreal dpr);

// The pointer shown where a double click opens something ("DBLCLK").
QCursor dblclk_cursor();

// The program's icon.
QIcon program_icon();
