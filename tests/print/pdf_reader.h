// Printed PDF files read back with poppler's tools (pdfinfo, pdftotext
// -bbox, pdfimages -list). A missing tool is a failure, never a skip.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <optional>
#include <vector>

// The standard output of a tool that ran and exited with 0; nothing when it
// could not be started or failed.
inline std::optional<QByteArray> tool_output(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

struct pdf_word_t {
    QString text;
    QRectF box;  // in points, from the page's top left corner
};

struct pdf_page_t {
    QSizeF size;  // in points
    std::vector<pdf_word_t> words;

    std::vector<pdf_word_t> all(const QString& text) const
    {
        std::vector<pdf_word_t> found;
        std::copy_if(words.begin(), words.end(), std::back_inserter(found),
                     [&](const pdf_word_t& w) { return w.text == text; });
        return found;
    }
    std::optional<pdf_word_t> first(const QString& text) const
    {
        const auto found = all(text);
        return found.empty() ? std::nullopt : std::optional<pdf_word_t>(found.front());
    }
    bool has(const QString& text) const { return first(text).has_value(); }
};

struct pdf_t {
    int pages = 0;
    QString title;
    qint64 bytes = 0;
    std::vector<pdf_page_t> text;  // every page's words
    QList<QSize> images;           // the pixel size of every image drawn
};

// Reads a PDF; false with a reason in `why` when a tool is missing or the
// file does not read.
inline bool read_pdf(const QString& path, pdf_t& pdf, QString& why)
{
    const auto info = tool_output(QStringLiteral("pdfinfo"), {path});
    if (!info) {
        why = QStringLiteral("pdfinfo failed on %1 (is poppler-utils installed?)").arg(path);
        return false;
    }
    for (const QString& line : QString::fromUtf8(*info).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.startsWith(QLatin1String("Pages:")))
            pdf.pages = value.toInt();
        else if (line.startsWith(QLatin1String("Title:")))
            pdf.title = value;
        else if (line.startsWith(QLatin1String("File size:")))
            pdf.bytes = value.section(QLatin1Char(' '), 0, 0).toLongLong();
    }

    const auto xhtml = tool_output(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!xhtml) {
        why = QStringLiteral("pdftotext -bbox failed on %1").arg(path);
        return false;
    }
    QXmlStreamReader xml(*xhtml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const auto num = [&a](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
        if (xml.name() == QLatin1String("page")) {
            pdf.text.push_back({QSizeF(num("width"), num("height")), {}});
        } else if (xml.name() == QLatin1String("word") && !pdf.text.empty()) {
            const QRectF box(QPointF(num("xMin"), num("yMin")), QPointF(num("xMax"), num("yMax")));
            pdf.text.back().words.push_back({xml.readElementText(), box});
        }
    }
    if (xml.hasError()) {
        why = QStringLiteral("pdftotext -bbox gave no readable page list: %1").arg(xml.errorString());
        return false;
    }

    const auto images = tool_output(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!images) {
        why = QStringLiteral("pdfimages -list failed on %1").arg(path);
        return false;
    }
    // "page num type width height ...", after two heading lines.
    const QStringList lines = QString::fromUtf8(*images).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() > 4)
            pdf.images << QSize(f[3].toInt(), f[4].toInt());
    }
    return true;
}
