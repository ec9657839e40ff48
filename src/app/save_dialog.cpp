/*
 * Asks for a file to write and returns its path only after the name has passed three steps:
 * extension, folder test and overwrite question. A refusal at any step leaves the path empty while
 * the dialog's result stays as it was, so callers must test the path to know whether to write.
 */
#include "app/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/dialog_runner.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"

QString dialog_start_folder(const std::string& dir)
{
    return dir.empty() ? QDir::currentPath() : QDir(from_path(dir)).absolutePath();
}

save_choice_t choose_save_file(QWidget* parent, const QString& caption, const QString& object_name,
                               const file_dialog_data_t& data)
{
    QFileDialog dialog(parent, caption);
    dialog.setObjectName(object_name);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, through the message box
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setNameFilter(data.filter);
    dialog.setDefaultSuffix(data.default_ext);
    dialog.setDirectory(dialog_start_folder(data.initial_dir));
    if (!data.file_name.empty())
        dialog.selectFile(from_path(data.file_name));

    save_choice_t choice;
    choice.result = run_dialog(&dialog);
    if (choice.result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return choice;
    QString chosen = dialog.selectedFiles().front();
    // The extension is settled before the tests below, so they look at the name that will be
    // written: "plan" with the default "txt" is tested as "plan.txt", while "plan.ics" stays as
    // typed.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + data.default_ext;
    // The result is still Accepted here; only the empty file tells the caller that nothing was
    // chosen.
    if (QFileInfo(chosen).isDir())
        return choice;
    if (QFileInfo::exists(chosen) &&
        message_box(parent, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(chosen),
                    mb_icon::warning, mb_buttons::yes_no) != mb_answer::yes)
        return choice;
    choice.file = chosen;
    return choice;
}
