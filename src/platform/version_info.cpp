/*
 * Looks up version strings in a table filled from build macros. version_info takes a bare name or
 * a full path; a path is checked and cut down to its last part, then both forms share one search
 * that ignores case. version_value_path builds such paths, and a failed check or unknown name
 * gives a null string.
 */
#include "platform/version_info.h"

#include <QStringList>

namespace {

struct value_t {
    const char* name;
    const char* text;
};

// LegalCopyright holds two lines; SpecialBuild exists only when a build
// defines it.
const value_t values[] = {
    {"ProductName", DRAVIX_PRODUCT_NAME},
    {"ProductVersion", DRAVIX_PRODUCT_VERSION},
    {"FileVersion", DRAVIX_FILE_VERSION},
    {"LegalCopyright", "Copyright (C) 2026 The Dravix developers.\nAll rights reserved."},
#ifdef DRAVIX_SPECIAL_BUILD
    {"SpecialBuild", DRAVIX_SPECIAL_BUILD},
#endif
};

}  // namespace

QString version_value_path(std::uint32_t translation, const QString& name)
{
    // Padding to eight digits keeps the leading zero of "040904e4", which version_info insists on.
    return QStringLiteral("\\StringFileInfo\\%1\\%2")
        .arg(static_cast<qulonglong>(translation), 8, 16, QLatin1Char('0'))
        .arg(name);
}

QString version_info(const QString& key)
{
    QString name = key;
    if (key.startsWith(QLatin1Char('\\'))) {
        const QStringList parts = key.split(QLatin1Char('\\'));
        // "", "StringFileInfo", table, name
        if (parts.size() != 4 || parts[1].compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) != 0)
            return QString();
        bool ok = false;
        const qulonglong table = parts[2].toULongLong(&ok, 16);
        // The length is tested too, since "40904E4" parses to the same number with only seven
        // digits.
        if (!ok || parts[2].size() != 8 || table != version_translation)
            return QString();
        name = parts[3];
    }
    for (const auto& v : values)
        if (name.compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(v.text);
    return QString();
}
