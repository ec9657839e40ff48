#include "app/dialog_runner.h"

#include <QDialog>

namespace {

dialog_runner_t& runner()
{
    static dialog_runner_t r;
    return r;
}

}  // namespace

int run_dialog(QDialog* dialog)
{
    if (runner())
        return runner()(dialog);
    // Modal to its own window only: notices, which are windows of their
    // own, stay answerable while it runs.
    if (dialog->parentWidget())
        dialog->setWindowModality(Qt::WindowModal);
    return dialog->exec();
}

void set_dialog_runner(dialog_runner_t r)
{
    runner() = std::move(r);
}
