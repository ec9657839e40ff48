#pragma once

#include <QString>
#include <string>

// What a file dialog starts from and what it leaves: the last file used and
// the folder to start in.
struct file_dialog_data_t {
    std::string file_name;
    std::string initial_dir;
    QString filter;       // in QFileDialog's form
    QString default_ext;  // without the dot, lower case
};
