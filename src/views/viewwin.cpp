/*
 * Hosts the day, week and month views in a stacked layout and switches between them, constructing
 * a view on the first request for it. No separate variable records the kind shown; it is worked
 * out from the layout's current widget, and repaint_view and paint_view choose their target by it.
 * show_view does nothing until `frame` is set.
 */
#include "views/viewwin.h"

#include <QStackedLayout>

#include "views/dayview.h"
#include "views/monthview.h"
#include "views/weekview.h"

viewwin_c::viewwin_c(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("view_host"));
    stack_->setContentsMargins(0, 0, 0, 0);
}

viewwin_c::~viewwin_c() = default;

QWidget* viewwin_c::create_view(view_kind kind)
{
    switch (kind) {
    case view_kind::day: return day_view = new dayview_dialog_c(this, frame);
    case view_kind::week: return week_view = new weekview_c(this, frame);
    case view_kind::month: return month_view = new monthview_c(this, frame);
    }
    return nullptr;
}

void viewwin_c::show_view(view_kind kind)
{
    // Asking again for the view already shown returns here, so it causes no refresh, focus change
    // or view_shown call.
    if (!frame || current_view() == kind)
        return;
    QWidget* view = view_window(kind);
    if (!view) {
        view = create_view(kind);
        stack_->addWidget(view);
    }
    stack_->setCurrentWidget(view);
    repaint_view();
    // The week and month views take the arrow keys; the day view gives the
    // focus to its fields itself.
    if (kind != view_kind::day)
        view->setFocus(Qt::OtherFocusReason);
    // Told last, when current_view already reports the new kind and the view has been refreshed.
    frame->view_shown(kind);
}

std::optional<view_kind> viewwin_c::current_view() const
{
    QWidget* shown = stack_->currentWidget();
    // Has to precede the comparisons: with an empty stack `shown` is null and would equal a view
    // pointer that is still null.
    if (!shown)
        return std::nullopt;
    if (shown == day_view)
        return view_kind::day;
    if (shown == week_view)
        return view_kind::week;
    if (shown == month_view)
        return view_kind::month;
    return std::nullopt;
}

QWidget* viewwin_c::view_window(view_kind kind) const
{
    switch (kind) {
    case view_kind::day: return day_view;
    case view_kind::week: return week_view;
    case view_kind::month: return month_view;
    }
    return nullptr;
}

void viewwin_c::repaint_view()
{
    if (const auto shown = current_view()) {
        switch (*shown) {
        case view_kind::day: day_view->refresh(); break;
        case view_kind::week: week_view->refresh(); break;
        case view_kind::month: month_view->refresh(); break;
        }
    }
    update();
}

void viewwin_c::paint_view(QPainter& p, const QRect& rect) const
{
    if (const auto shown = current_view()) {
        switch (*shown) {
        case view_kind::day: day_view->paint(p, rect, true); break;
        case view_kind::week: week_view->paint(p, rect); break;
        case view_kind::month: month_view->paint(p, rect); break;
        }
    }
}
