#include "platform/dialog_units.h"

#include <QFontMetrics>

namespace {

// n * mul / div, rounded half away from zero.
int mul_div(int n, int mul, int div)
{
    const long long p = static_cast<long long>(n) * mul;
    const long long r = p >= 0 ? (p + div / 2) / div : (p - div / 2) / div;
    return static_cast<int>(r);
}

}  // namespace

dialog_units_c::dialog_units_c(const QFont& font)
{
    const QFontMetrics fm(font);
    // The average over the alphabet, not the font's declared average width,
    // which differs between fonts for the same look.
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    cx_ = (width / 26 + 1) / 2;
    cy_ = fm.height();
    if (cx_ < 1)
        cx_ = 1;
    if (cy_ < 1)
        cy_ = 1;
}

int dialog_units_c::x(int du) const
{
    return mul_div(du, cx_, 4);
}
int dialog_units_c::y(int du) const
{
    return mul_div(du, cy_, 8);
}
