/*
 * Finds the SVG resource path of a numeric id in one of two constant tables and makes a Qt picture
 * from it. Tool bar and program icons pass the path to QIcon and leave the size to Qt, while
 * status pictures and the cursor are rasterised by render_svg for a given pixel ratio. An id
 * missing from its table gives a null icon or pixmap.
 */
#include "platform/resources.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace {

struct picture_t {
    int id;
    const char* path;
};

const picture_t tool_pictures[] = {
    {211, ":/toolbar/exit.svg"},     {24333, ":/toolbar/save.svg"},       {24337, ":/toolbar/print.svg"},
    {24321, ":/toolbar/undo.svg"},   {24322, ":/toolbar/cut.svg"},        {24323, ":/toolbar/copy.svg"},
    {24324, ":/toolbar/paste.svg"},  {24351, ":/toolbar/find.svg"},       {24353, ":/toolbar/find_next.svg"},
    {303, ":/toolbar/day.svg"},      {304, ":/toolbar/week3.svg"},        {week_2column_picture, ":/toolbar/week2.svg"},
    {306, ":/toolbar/month.svg"},    {301, ":/toolbar/previous.svg"},     {302, ":/toolbar/next.svg"},
    {309, ":/toolbar/today.svg"},    {307, ":/toolbar/day_selector.svg"}, {308, ":/toolbar/editor.svg"},
    {501, ":/toolbar/contents.svg"},
};

const picture_t status_pictures[] = {
    {status_closed, ":/status/check.svg"},
    {status_high, ":/status/exclamation.svg"},
    {status_recurring, ":/status/recurring.svg"},
};

// Scans in table order, so the first entry of an id wins; callers test for nullptr before using
// the path.
const char* find_path(const picture_t* begin, const picture_t* end, int id)
{
    for (const picture_t* p = begin; p != end; ++p)
        if (p->id == id)
            return p->path;
    return nullptr;
}

// Renders an SVG to `logical` pixels at `dpr`, sharp at that density.
QPixmap render_svg(const char* path, int logical, qreal dpr)
{
    QSvgRenderer renderer{QString::fromLatin1(path)};
    if (!renderer.isValid())
        return QPixmap();
    // Rounded to whole device pixels: 10 logical pixels at a ratio of 1.25 give 12.5, so 13.
    const int device = qRound(logical * dpr);
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, device, device));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without this, a 20-pixel image made for ratio 2 would be laid out at 20 logical pixels
    // instead of 10.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

}  // namespace

bool has_tool_icon(int command_id)
{
    return find_path(std::begin(tool_pictures), std::end(tool_pictures), command_id) != nullptr;
}

QIcon tool_icon(int command_id)
{
    const char* path = find_path(std::begin(tool_pictures), std::end(tool_pictures), command_id);
    return path ? QIcon(QString::fromLatin1(path)) : QIcon();
}

QPixmap status_bitmap(int id, qreal dpr)
{
    const char* path = find_path(std::begin(status_pictures), std::end(status_pictures), id);
    if (!path || dpr <= 0)
        return QPixmap();
    return render_svg(path, status_bitmap_size, dpr);
}

QCursor dblclk_cursor()
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QPixmap pixmap = render_svg(":/cursors/dblclk.svg", 32, dpr);
    // The hot spot is the pointer's tip.
    return QCursor(pixmap, 1, 1);
}

QIcon program_icon()
{
    return QIcon(QStringLiteral(":/dravix.svg"));
}
