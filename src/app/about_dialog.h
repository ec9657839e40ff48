// The about box: product name and version as the program's version
// information gives them.
#pragma once

#include <QDialog>

class QLabel;

class dravixAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit dravixAboutDlg(QWidget* parent = nullptr);
    ~dravixAboutDlg() override;

    QLabel* version_text() const { return version_; }
    QLabel* copyright_text() const { return copyright_; }
    QLabel* special_build_text() const { return special_build_; }

private:
    void setup_texts();

    QLabel* version_;
    QLabel* copyright_;
    QLabel* special_build_;
};
