// The program's version information, compiled in from the build.
#pragma once

#include <QString>
#include <cstdint>

// The one translation of the string table: US English (0x0409) with code
// page 1252 (0x04E4), i.e. the table "040904E4".
constexpr std::uint32_t version_translation = 0x040904E4u;

// The value named `key` (case does not matter): "ProductName",
// "ProductVersion", "FileVersion", "LegalCopyright", "SpecialBuild". A full
// path of the form "\StringFileInfo\040904e4\ProductName" is accepted too.
// Empty when the value does not exist.
QString version_info(const QString& key);

// The path of a value in the string table of the translation:
// "\StringFileInfo\" + eight lower-case hex digits + "\" + name.
QString version_value_path(std::uint32_t translation, const QString& name);
