/*
 * Gives week panes, month cells and the week view names that are worked out when a screen reader
 * asks. The factory, registered once with Qt, wraps such a widget in an interface holding a
 * function that reads the widget's date and frame at each request. A change notice carries no
 * text; it only tells the reader to ask again.
 */
#include "views/view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <functional>

#include "datetime/timeval.h"
#include "platform/view_context.h"
#include "views/month_view.h"
#include "views/view_common.h"
#include "views/week_view.h"

namespace {

// Replaces the name alone; every other text comes from QAccessibleWidget.
class named_widget_c : public QAccessibleWidget {
public:
    named_widget_c(QWidget* w, std::function<QString()> name) : QAccessibleWidget(w), name_(std::move(name)) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? name_() : QAccessibleWidget::text(t);
    }

private:
    std::function<QString()> name_;
};

QAccessibleInterface* view_factory(const QString&, QObject* object)
{
    // The functions hold plain widget pointers: Qt drops the interface when its widget is
    // destroyed.
    if (auto* pane = qobject_cast<week_column_c*>(object))
        return new named_widget_c(pane, [pane] {
            return pane->frame
                       ? day_accessible_text(*pane->frame, pane_noon(pane->frame->current_date(), pane->pane_index))
                       : QString();
        });
    if (auto* cell = qobject_cast<month_cell_c*>(object))
        return new named_widget_c(cell, [cell] {
            return cell->frame && cell->cell_date != 0 ? day_accessible_text(*cell->frame, day_noon(cell->cell_date))
                                                       : QString();
        });
    // The week view holds the focus while Up and Down move the day: it is
    // named after the selected pane, so the reader follows the selection.
    if (auto* week = qobject_cast<week_view_c*>(object))
        return new named_widget_c(week, [week] {
            if (!week->frame)
                return QString();
            const std::time_t date = week->frame->current_date();
            return day_accessible_text(*week->frame, pane_noon(date, monday_index_of(date)));
        });
    // Null passes the object on to Qt's other factories.
    return nullptr;
}

}  // namespace

void install_view_accessibility()
{
    // The static's initialiser runs once, however many views call this.
    static const bool installed = [] {
        QAccessible::installFactory(view_factory);
        return true;
    }();
    (void)installed;
}

void accessible_name_changed(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
