#include "views/viewwin.h"

#include <QStackedLayout>

#include "app/commands.h"
#include "app/framewin.h"
#include "views/dayview.h"
#include "views/monthview.h"
#include "views/weekview.h"

viewwin_c::viewwin_c(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("view_host"));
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
    switch (id) {
    case cm_day: return day_view = new dayview_dialog_c(this, frame);
    case cm_week: return week_view = new weekview_c(this, frame);
    case cm_month: return month_view = new monthview_c(this, frame);
    default: return nullptr;
    }
}

void viewwin_c::show_view(int id)
{
    if (index_of(id) < 0 || !frame)
        return;
    if (current_view() == id)
        return;
    QWidget* view = view_window(id);
    if (!view) {
        view = create_view(id);
        stack_->addWidget(view);
    }
    stack_->setCurrentWidget(view);
    repaint_view();
    if (id == cm_week)
        view->setFocus(Qt::OtherFocusReason);
    frame->config().view = static_cast<std::int16_t>(index_of(id));
    frame->update_caption();
}

int viewwin_c::current_view() const
{
    QWidget* shown = stack_->currentWidget();
    if (!shown)
        return 0;
    if (shown == day_view)
        return cm_day;
    if (shown == week_view)
        return cm_week;
    if (shown == month_view)
        return cm_month;
    return 0;
}

QWidget* viewwin_c::view_window(int id) const
{
    switch (id) {
    case cm_day: return day_view;
    case cm_week: return week_view;
    case cm_month: return month_view;
    default: return nullptr;
    }
}

void viewwin_c::repaint_view()
{
    switch (current_view()) {
    case cm_day: day_view->refresh(); break;
    case cm_week: week_view->refresh(); break;
    case cm_month: month_view->refresh(); break;
    default: break;
    }
    update();
}

void viewwin_c::paint_view(QPainter& p, const QRect& rect) const
{
    switch (current_view()) {
    case cm_day: day_view->paint(p, rect, true); break;
    case cm_week: week_view->paint(p, rect); break;
    case cm_month: month_view->paint(p, rect); break;
    default: break;
    }
}
