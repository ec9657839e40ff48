// The Find dialog: a small modeless window that asks for the text to look
// for. It searches nothing itself; the frame does, each time the dialog
// tells it that Find Next was pressed.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class find_dialog_c : public QDialog {
    Q_OBJECT
public:
    // The longest search text, in characters.
    static constexpr int text_max = 80;

    // A dialog that shows `text` (the text of the last search), captioned
    // with the program's name. The caller shows it.
    explicit find_dialog_c(QWidget* parent, const QString& text = QString());

    QString text() const;
    QLineEdit* text_field() const { return text_; }
    QPushButton* find_next_button() const { return find_next_; }
    QPushButton* close_button() const { return close_; }

signals:
    // Find Next or Enter, with the text in the field (never empty: Find Next
    // is disabled while the field is empty).
    void find_next(const QString& text);
    // The window was closed by Close, Escape or its frame's close button and
    // is hidden now. Sent from inside the dialog's own handlers: a receiver
    // that destroys the dialog must do so with deleteLater().
    void closed();

private:
    QLineEdit* text_;
    QPushButton* find_next_;
    QPushButton* close_;
};
