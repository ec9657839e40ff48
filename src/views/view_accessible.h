// What a screen reader hears of the week panes, the month cells and the week
// view: their day, date and appointments. A name is worked out when the
// reader asks for it, not at each refresh: a month of a busy calendar would
// otherwise cost a day's search a cell at every step of Previous and Next.
#pragma once

class QWidget;

// Makes the views' panes and cells name themselves on demand (once per run;
// the views call it when they are made).
void install_view_accessibility();

// Tells a listening reader that the names of `widget` may have changed.
void accessible_name_changed(QWidget* widget);
