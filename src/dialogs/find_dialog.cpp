/*
 * Lays out one search field and two buttons at fixed places and turns their use into the signals
 * find_next and closed. The constructor does all the wiring, so whoever creates the dialog only
 * connects to the signals and shows it.
 */
#include "dialogs/find_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dialog_units.h"

find_dialog_c::find_dialog_c(QWidget* parent, const QString& text) : QDialog(parent)
{
    setObjectName(QStringLiteral("find_dialog"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    const dialog_units_c du(font());

    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("find_text"));
    text_->setMaxLength(text_max);
    text_->setGeometry(du.rect(47, 6, 128, 12));
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    label->setGeometry(du.rect(5, 8, 40, 8));
    label->setBuddy(text_);

    find_next_ = new QPushButton(QStringLiteral("&Find Next"), this);
    find_next_->setObjectName(QStringLiteral("find_next_button"));
    find_next_->setDefault(true);
    find_next_->setGeometry(du.rect(182, 5, 50, 14));
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("close_button"));
    close_->setGeometry(du.rect(182, 23, 50, 14));

    setFixedSize(du.size(236, 43));

    // Enter reaches the default button only while it is enabled.
    connect(text_, &QLineEdit::textChanged, this, [this](const QString& t) { find_next_->setEnabled(!t.isEmpty()); });
    connect(find_next_, &QPushButton::clicked, this, [this] { emit find_next(text_->text()); });
    // Close, Escape and the close button of the frame all end in reject().
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, &find_dialog_c::closed);

    // The length limit is already set, so a longer text is cut to text_max characters here.
    text_->setText(text);
    // QLineEdit sends textChanged only on a real change: an empty starting text sends nothing, and
    // Find Next would stay enabled without this line.
    find_next_->setEnabled(!text_->text().isEmpty());
    // Typing at once replaces the old text.
    text_->selectAll();
}

QString find_dialog_c::text() const
{
    return text_->text();
}
