// The save dialog of Save As and Export: a file name from the user, with the
// data's default extension added to a name without one, a folder refused,
// and the overwriting of an existing file asked through the message box.
#pragma once

#include <QString>
#include <string>

#include "dialogs/file_dialog_data.h"

class QWidget;

// The folder a file dialog starts in: `dir`, or the current one for none.
QString dialog_start_folder(const std::string& dir);

struct save_choice_t {
    QString file;    // the chosen path; empty when nothing was chosen
    int result = 0;  // run_dialog's result: negative when it could not be shown
};

// Runs the dialog (through run_dialog), starting in data's folder with its
// file name proposed.
save_choice_t choose_save_file(QWidget* parent, const QString& caption, const QString& object_name,
                               const file_dialog_data_t& data);
