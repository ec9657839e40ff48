#include "print/paper_context.h"

#include <QFontDatabase>

#include "platform/resources.h"
#include "views/view_host.h"

namespace {

// The pictures are drawn ten screen pixels wide; rendered finer, they stay
// sharp at the page's resolution.
constexpr qreal paper_icon_ratio = 4.0;

// The view font of a settings file without a chosen font: the program's
// fixed-pitch font, 12 pixels high.
QFont default_view_font()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

paper_context_c::paper_context_c(calendar_c& book)
    : book_(&book),
      font_(default_view_font()),
      icon_closed_(status_bitmap(status_closed, paper_icon_ratio)),
      icon_high_(status_bitmap(status_high, paper_icon_ratio)),
      icon_recurring_(status_bitmap(status_recurring, paper_icon_ratio))
{
}

void paper_context_c::repaint_view()
{
    if (host_)
        host_->repaint_view();
}

const QPixmap* paper_context_c::status_icon(int id) const
{
    switch (id) {
    case status_closed: return &icon_closed_;
    case status_high: return &icon_high_;
    case status_recurring: return &icon_recurring_;
    default: return nullptr;
    }
}

QString paper_context_c::program_name() const
{
    return QStringLiteral(DRAVIX_PRODUCT_NAME);
}

QWidget* paper_context_c::client_window()
{
    return host_;
}
