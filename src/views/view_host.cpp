/*
 * Keeps one of three calendar views visible in a stacked layout, building a view when it is first
 * asked for. The layout's current widget is the record of what is shown: current_view matches it
 * against the view pointers, and refreshing and printing branch on that answer. `frame` has to be
 * set before show_view, because new views are constructed with it.
 */
#include "views/view_host.h"

#include <QStackedLayout>

#include "views/day_view.h"
#include "views/month_view.h"
#include "views/week_view.h"

view_host_c::view_host_c(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("view_host"));
    stack_->setContentsMargins(0, 0, 0, 0);
}

view_host_c::~view_host_c() = default;

QWidget* view_host_c::create_view(view_kind kind)
{
    // The member is assigned as the view is returned, so view_window finds it next time and no
    // second one is built.
    switch (kind) {
    case view_kind::day: return day_view = new day_view_c(this, frame);
    case view_kind::week: return week_view = new week_view_c(this, frame);
    case view_kind::month: return month_view = new month_view_c(this, frame);
    }
    return nullptr;
}

void view_host_c::show_view(view_kind kind)
{
    if (!frame || current_view() == kind)
        return;
    QWidget* view = view_window(kind);
    if (!view) {
        view = create_view(kind);
        stack_->addWidget(view);
    }
    // Must come before repaint_view, which refreshes whichever widget the stack holds as current.
    stack_->setCurrentWidget(view);
    repaint_view();
    // The week and month views take the arrow keys; the day view gives the
    // focus to its fields itself.
    if (kind != view_kind::day)
        view->setFocus(Qt::OtherFocusReason);
    frame->view_shown(kind);
}

std::optional<view_kind> view_host_c::current_view() const
{
    QWidget* shown = stack_->currentWidget();
    // An unbuilt view is a null pointer too, so without this test an empty stack would match
    // day_view.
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

QWidget* view_host_c::view_window(view_kind kind) const
{
    switch (kind) {
    case view_kind::day: return day_view;
    case view_kind::week: return week_view;
    case view_kind::month: return month_view;
    }
    return nullptr;
}

void view_host_c::repaint_view()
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

void view_host_c::paint_view(QPainter& p, const QRect& rect) const
{
    if (const auto shown = current_view()) {
        switch (*shown) {
        case view_kind::day: day_view->paint(p, rect, true); break;
        case view_kind::week: week_view->paint(p, rect); break;
        case view_kind::month: month_view->paint(p, rect); break;
        }
    }
}
