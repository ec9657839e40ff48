/*
 * Converts between byte strings and QString in both directions. Model bytes are first checked by
 * is_utf8, and the result picks the decoder for the whole text, so one bad byte turns every
 * character over to Windows-1252. The way back writes UTF-8 regardless of how the text was read.
 */
#include "platform/gui_text.h"

#include <QFile>

namespace {

// Plain ASCII and the empty string count as valid.
bool is_utf8(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            // The lead byte gives its low bits, each later byte six more: C3 A9 starts with 3 and
            // ends as (3 << 6) | 0x29 = 0xE9.
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

// Windows-1252 at 0x80-0x9F; the five unassigned bytes keep their Latin-1 value.
const char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString from_model_text(const std::string& bytes)
{
    if (is_utf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char ch : bytes) {
        // A plain char may be signed, which would fail the range test: byte 0x80 must reach entry
        // 0, U+20AC.
        const auto c = static_cast<unsigned char>(ch);
        text.append(QChar(c >= 0x80 && c <= 0x9F ? cp1252_high[c - 0x80] : char16_t(c)));
    }
    return text;
}

std::string to_model_text(const QString& text)
{
    return text.toUtf8().toStdString();
}

QValidator::State utf8_length_validator_c::validate(QString& input, int&) const
{
    // The limit counts bytes, so a character such as U+00E9 uses two of them.
    return input.toUtf8().size() > max_bytes_ ? Invalid : Acceptable;
}

QString named_failure(const QString& file, const QString& reason, const QString& message)
{
    // Just one leading line break is dropped; further ones stay.
    return file + QStringLiteral(": ") + reason + QLatin1Char('\n') +
           (message.startsWith(QLatin1Char('\n')) ? message.mid(1) : message);
}

QString from_path(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string to_path(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}
