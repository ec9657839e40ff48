// The about box: product name and version as the program's version
// information gives them.
#pragma once

#include <QDialog>

class QLabel;

class about_dialog_c : public QDialog {
    Q_OBJECT
public:
    explicit about_dialog_c(QWidget* parent = nullptr);
    ~about_dialog_c() override;

    QLabel* version_text() const { return version_; }
    QLabel* copyright_text() const { return copyright_; }
    QLabel* special_build_text() const { return special_build_; }

private:
    void setup_texts();

    QLabel* version_;
    QLabel* copyright_;
    QLabel* special_build_;
};
