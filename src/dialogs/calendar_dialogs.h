// The dialogs that pick calendar files: Open (a file dialog that shows the
// title of the selected calendar), Include (the read-only calendars of the
// folder "data") and Exclude (the calendars included in the open one).
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <functional>
#include <string>

#include "dialogs/file_dialog_data.h"
#include "fileio/safe_file.h"  // is_write_protected

class QLineEdit;
class QListWidget;
class QPushButton;
class calendar_c;

// The folder below the current directory where included calendars live.
constexpr const char* data_folder = "data";

// The title of the calendar file at `path` read alone, without its
// appointments; false when the file is no calendar or cannot be read.
bool read_calendar_title(const std::string& path, std::string& title);

class open_dialog_c : public QFileDialog {
    Q_OBJECT
public:
    open_dialog_c(QWidget* parent, const file_dialog_data_t& dialog_data, const QString& title);

    // The file chosen (a path), or "" when none.
    std::string chosen_file() const;
    QLineEdit* calendar_field() const { return calendar_; }

    // Shows the title of the calendar at `path` (empty for anything else).
    void show_calendar_title(const QString& path);

private:
    void update_title();

    QLineEdit* calendar_;
};

class include_dialog_c : public QDialog {
    Q_OBJECT
public:
    explicit include_dialog_c(QWidget* parent);

    // "data/" followed by the chosen file name; valid after OK.
    std::string chosen_path() const;

    QListWidget* file_list() const { return list_; }
    QLineEdit* calendar_field() const { return calendar_; }

    void show_calendar_title();
    void accept() override;

private:
    void fill_list();

    QListWidget* list_;
    QLineEdit* calendar_;
    QString chosen_;
};

class exclude_dialog_c : public QDialog {
    Q_OBJECT
public:
    // `before_exclude` runs before an included book is destroyed (windows
    // that may show its appointments close), `after_exclude` after it is
    // gone (the view is redrawn).
    exclude_dialog_c(QWidget* parent, calendar_c& book, std::function<void()> before_exclude = {},
                     std::function<void()> after_exclude = {});

    QListWidget* book_list() const { return list_; }
    QPushButton* exclude_button() const { return exclude_; }

    void exclude_selected();

private:
    calendar_c& book_;
    std::function<void()> before_;
    std::function<void()> after_;
    QListWidget* list_;
    QPushButton* exclude_;
};
