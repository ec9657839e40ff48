// Texts at the edge between the model's byte strings and the widgets.
#pragma once

#include <QString>
#include <QValidator>
#include <string>

// Bytes that are valid UTF-8 read as UTF-8, any others as Windows-1252, so
// that calendars written by older systems still show their texts.
QString from_model_text(const std::string& bytes);

// File names between the model's byte strings and Qt, in the file system's
// own encoding.
QString from_path(const std::string& path);
std::string to_path(const QString& name);

// Typed text is stored as UTF-8.
std::string to_model_text(const QString& text);

// A failure that concerns a file, worded as the command line words it: a
// first line naming the file and why, then the command's own message (whose
// empty first line, where it has one, gives way).
QString named_failure(const QString& file, const QString& reason, const QString& message);

// The longest texts the calendar file holds, in bytes.
constexpr int model_text_max = 254;

// Refuses input whose UTF-8 form would be longer than a number of bytes.
class utf8_length_validator_c : public QValidator {
public:
    explicit utf8_length_validator_c(int max_bytes, QObject* parent = nullptr)
        : QValidator(parent), max_bytes_(max_bytes)
    {
    }
    State validate(QString& input, int& pos) const override;

private:
    int max_bytes_;
};
