#include "views/viewwin.h"

#include <QStackedLayout>

#include "app/commands.h"
#include "app/framewin.h"

viewwin_c::viewwin_c(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
}

viewwin_c::~viewwin_c() = default;

int viewwin_c::index_of(int id)
{
    switch (id) {
    case cm_day: return 0;
    case cm_week: return 1;
    case cm_month: return 2;
    default: return -1;
    }
}

void viewwin_c::setup()
{
    if (!frame)
        return;
    switch (frame->config().view) {
    case 0: show_view(cm_day); break;
    case 1: show_view(cm_week); break;
    case 2: show_view(cm_month); break;
    default: break;
    }
}

QWidget* viewwin_c::create_view(int id)
{
    // The views draw nothing yet; each is an empty page of the host.
    auto* view = new QWidget(this);
    view->setObjectName(id == cm_day ? QStringLiteral("day_view")
                        : id == cm_week ? QStringLiteral("week_view")
                                        : QStringLiteral("month_view"));
    return view;
}

void viewwin_c::show_view(int id)
{
    const int index = index_of(id);
    if (index < 0)
        return;
    if (current_view() == id)
        return;
    if (!views_[index]) {
        views_[index] = create_view(id);
        stack_->addWidget(views_[index]);
    }
    stack_->setCurrentWidget(views_[index]);
    if (frame) {
        frame->config().view = static_cast<std::int16_t>(index);
        frame->update_caption();
    }
}

int viewwin_c::current_view() const
{
    QWidget* shown = stack_->currentWidget();
    if (!shown)
        return 0;
    if (shown == views_[0])
        return cm_day;
    if (shown == views_[1])
        return cm_week;
    if (shown == views_[2])
        return cm_month;
    return 0;
}

QWidget* viewwin_c::view_window(int id) const
{
    const int index = index_of(id);
    return index < 0 ? nullptr : views_[index];
}

void viewwin_c::repaint_view()
{
    update();
    if (QWidget* shown = stack_->currentWidget())
        shown->update();
}
