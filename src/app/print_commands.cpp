/*
 * Connects three print commands to the router and runs each as a modal dialog on the frame's
 * printer. Printing and previewing both draw on the frame's view host. Printing starts the job
 * only after its dialog is accepted, while previewing repaints the frame and the host afterwards.
 */
#include "app/print_commands.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "app/command_router.h"
#include "app/commands.h"
#include "app/dialog_runner.h"
#include "app/main_window.h"
#include "platform/message_box.h"
#include "print/preview_window.h"
#include "print/printout.h"
#include "views/view_host.h"

print_commands_c::print_commands_c(main_window_c& frame) : frame_(frame) {}

void print_commands_c::add_handlers(command_router_c& router)
{
    // The handlers capture this object by pointer, so none may be dispatched once it is gone.
    router.set_handler(command_id::file_print, [this] { print(); });
    router.set_handler(command_id::file_print_setup, [this] { print_setup(); });
    router.set_handler(command_id::file_preview, [this] { preview(); });
}

void print_commands_c::print()
{
    // A reference, not a copy: the document name and whatever the dialog changes stay on the
    // frame's printer for the next command.
    QPrinter& printer = *frame_.printer();
    printout_c printout(printout_title(frame_.book(), frame_.document().calendar_dialog_data().file_name),
                        *frame_.view_host());
    printer.setDocName(printout.title());
    QPrintDialog dialog(&printer, &frame_);
    int min_page = 0, max_page = 0, from_page = 0, to_page = 0;
    printout_c::get_dialog_info(min_page, max_page, from_page, to_page);
    // One page: nothing to choose among.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, from_page != 0);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (run_dialog(&dialog) != QDialog::Accepted)
        return;
    printer.setFromTo(from_page, to_page);
    if (!printout.print(printer))
        message_box(&frame_, QStringLiteral("The printer could not be started."), mb_icon::warning, mb_buttons::ok);
}

void print_commands_c::print_setup()
{
    QPageSetupDialog dialog(frame_.printer(), &frame_);
    run_dialog(&dialog);
}

void print_commands_c::preview()
{
    {
        // The block destroys the preview window before the repaints below are requested.
        preview_window_c preview(frame_, *frame_.view_host(), *frame_.printer());
        run_dialog(&preview);
    }
    // The preview lay over the client area.
    frame_.update();
    frame_.view_host()->update();
}
