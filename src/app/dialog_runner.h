// The one way the application runs a modal dialog. Tests replace it to fill
// the real dialog and accept it without an event loop of its own.
#pragma once

#include <functional>

class QDialog;

// Runs the dialog and returns its result: QDialog::Accepted,
// QDialog::Rejected, or a negative error code when it cannot be shown.
int run_dialog(QDialog* dialog);

// Replaces QDialog::exec for every later run_dialog; an empty function
// restores it.
using dialog_runner_t = std::function<int(QDialog*)>;
void set_dialog_runner(dialog_runner_t runner);
