// Opens the print preview of the month view of a small calendar, in one-page
// and two-page mode and fitted to the width, and saves a picture of the
// screen for each into the folder given as the first argument (default
// /tmp). Meant to run under a virtual X server; not a test.
#include <QAction>
#include <QApplication>
#include <QPrinter>

#include "print/preview_window.h"
#include "views/views_fixture.h"

int main(int argc, char** argv)
{
    set_tz("Europe/Berlin");
    QApplication qapp(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");

    // Wednesday, 18 March 2026, 10:00.
    view_app_c v(local_time(2026, 3, 18, 10));
    v.frame->move(0, 0);
    v.frame->resize(1000, 740);
    v.add(local_time(2026, 3, 16, 9), "Team meeting");
    v.add(local_time(2026, 3, 17, 8, 15), "Train to Hamburg", PRIORITY_HIGH);
    v.add(local_time(2026, 3, 17, 16), "Report finished", PRIORITY_MEDIUM, STATUS_CLOSED);
    v.add(local_time(2026, 3, 18, 10), "Budget review");
    v.add(local_time(2026, 3, 20, 15), "Car service");
    v.add(local_time(2026, 3, 26, 13), "Quarterly planning", PRIORITY_HIGH);
    v.add_daily(local_time(2026, 3, 2, 7, 30), "Stand-up");
    v.include_one(local_time(2026, 3, 22, 15), "Grandma's birthday");
    v.book().last_notified = local_time(2026, 3, 19);
    v.show(command_id::view_month);
    settle_windows();

    v.frame->printer()->setOutputFormat(QPrinter::PdfFormat);
    v.dialogs.then([&](QDialog* d) {
        auto* preview = qobject_cast<preview_window_c*>(d);
        if (!preview)
            return int{QDialog::Rejected};
        preview->show();
        save_screen_picture(dir, QStringLiteral("preview_one_page"), preview);
        preview->command_action(preview_window_c::cm_two_pages)->trigger();
        save_screen_picture(dir, QStringLiteral("preview_two_pages"), preview);
        preview->command_action(preview_window_c::cm_one_page)->trigger();
        preview->command_action(preview_window_c::cm_fit_width)->trigger();
        save_screen_picture(dir, QStringLiteral("preview_fit_width"), preview);
        preview->close();
        return preview->result();
    });
    v.frame->dispatch(command_id::file_preview);
    return 0;
}
