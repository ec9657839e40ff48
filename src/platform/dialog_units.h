// Positions and sizes of controls given in dialog units: a horizontal unit is
// a quarter of the dialog font's average character width, a vertical unit an
// eighth of its character height.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class dialog_units_c {
public:
    // The base units of `font`: average width of the letters A-Z and a-z, and
    // the line height, in pixels.
    explicit dialog_units_c(const QFont& font);
    // Given base units (tests, fixed layouts).
    dialog_units_c(int cx, int cy) : cx_(cx), cy_(cy) {}

    int cx() const { return cx_; }
    int cy() const { return cy_; }

    // Rounded to the nearest pixel.
    int x(int du) const;
    int y(int du) const;
    QPoint point(int x, int y) const { return QPoint(this->x(x), this->y(y)); }
    QSize size(int w, int h) const { return QSize(x(w), y(h)); }
    QRect rect(int x, int y, int w, int h) const { return QRect(point(x, y), size(w, h)); }

private:
    int cx_;
    int cy_;
};

// A control's rectangle in pixels from its dialog-unit rectangle.
inline QRect du_rect(const QFont& font, int x, int y, int w, int h)
{
    return dialog_units_c(font).rect(x, y, w, h);
}
