/*
 * Builds a dialog of fixed size from labels placed in dialog units and fills them from the
 * program's version information. The constructor makes the labels with fallback texts first, and
 * setup_texts then replaces those for which an entry exists, so a missing entry leaves the
 * fallback standing. The widgets are children of the dialog, which deletes them.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "platform/version_info.h"

namespace {

constexpr int max_text = 255;

// Plain text keeps Qt from reading markup into a version string.
QLabel* make_label(QWidget* parent, const QString& text, const QRect& place, Qt::Alignment align, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(align | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

}  // namespace

about_dialog_c::about_dialog_c(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Dravix"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    // The units are measured from the same font the dialog was just given, so the places fit the
    // text.
    const dialog_units_c du(f);

    make_label(this, QStringLiteral("Dravix Appointment Calendar"), du.rect(2, 4, 200, 8), Qt::AlignHCenter,
               "title_text");
    version_ = make_label(this, QStringLiteral("Version"), du.rect(2, 14, 200, 8), Qt::AlignHCenter, "version_text");
    copyright_ = make_label(this, QString(), du.rect(2, 27, 200, 17), Qt::AlignHCenter, "copyright_text");
    special_build_ = make_label(this, QString(), du.rect(136, 66, 66, 8), Qt::AlignRight, "special_build_text");

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok_button"));
    ok->setDefault(true);
    ok->setGeometry(du.rect(88, 65, 28, 12));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(du.size(204, 82));
    setup_texts();
}

about_dialog_c::~about_dialog_c() = default;

void about_dialog_c::setup_texts()
{
    // The word between name and version comes from the dialog's own text.
    const QString name = version_info(QStringLiteral("ProductName"));
    const QString version = version_info(QStringLiteral("ProductVersion"));
    // With "Dravix" and "1.2" the label becomes "Dravix Version 1.2". It reads its own old text,
    // so a second call would nest the first result.
    if (!name.isEmpty() && !version.isEmpty())
        version_->setText(QStringLiteral("%1 %2 %3").arg(name, version_->text(), version).left(max_text));
    const QString copyright = version_info(QStringLiteral("LegalCopyright"));
    if (!copyright.isEmpty())
        copyright_->setText(copyright.left(max_text));
    const QString special = version_info(QStringLiteral("SpecialBuild"));
    if (!special.isEmpty())
        special_build_->setText(special.left(max_text));
}
