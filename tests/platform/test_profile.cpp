/*
 * Checks the reading and writing of settings in ini files through get_profile_string,
 * get_profile_int and write_profile_string. Most tests put exact bytes into a file in a temporary
 * folder, make the call, and compare the result or the whole file afterwards. Slots ending in
 * _data fill a table, and Qt Test runs the slot of the same name once for each row. The folder
 * lives as long as the test object, so tests keep apart by using different file names, and a file
 * stays there from one row to the next.
 */
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/profile.h"

namespace {

// Reads in binary so that line breaks are compared as they are stored. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier content. The stream closes on return, so the bytes are in the file before the
// code under test opens it.
void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// True when stat succeeds, for a folder as well as for a file.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Holds the traps the read rows ask about: view in two sections and twice in one, a comment with
// an equals sign, blanks around key and value, and a key found only in a later section. The write
// rows build their expected bytes by replacing pieces of this text. A piece that no longer occurs
// is replaced nowhere without any error, so change both together.
const char* const sample =
    "; settings of the calendar\n"
    "[Other]\n"
    "view=7\n"
    "\n"
    "[Dravix]\n"
    "controlbar=1\n"
    "  FontName = Courier New  \n"
    "quoted=\"  spaced  \"\n"
    "; a comment = not a key\n"
    "view=2\n"
    "view=0\n"
    "appfile=/home/u/data/work.dvx\n"
    "\n"
    "[Last]\n"
    "winx=-12\n";

}  // namespace

// Qt Test calls the private slots as tests; path() is no slot and is only a helper. QTemporaryDir
// deletes the folder with its files when the object goes.
class test_profile : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::string path(const char* name) const { return (dir_.path() + '/' + name).toStdString(); }

private slots:
    // The rows all read from sample. An expected "<default>" means that the key must not be found,
    // since read_string passes that text as the fallback.
    void read_string_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "Dravix"
                               << "controlbar"
                               << "1";
        QTest::newRow("section case") << "DRAVIX"
                                      << "controlbar"
                                      << "1";
        // The line is "  FontName = Courier New  ": blanks around both key and value are dropped,
        // and the case of the key does not matter.
        QTest::newRow("key case and blanks") << "dravix"
                                             << "fontname"
                                             << "Courier New";
        // The quotes are taken off, but the two blanks inside them on either side stay part of the
        // value.
        QTest::newRow("quotes keep blanks") << "Dravix"
                                            << "quoted"
                                            << "  spaced  ";
        // The section has view=2 and then view=0; the first line wins.
        QTest::newRow("first of two lines") << "Dravix"
                                            << "view"
                                            << "2";
        QTest::newRow("own section only") << "Other"
                                          << "view"
                                          << "7";
        // Read as a key, this line would give "not a key" instead of the fallback.
        QTest::newRow("comment is no key") << "Dravix"
                                           << "; a comment"
                                           << "<default>";
        // winx stands under [Last], after [Dravix], so the search has to end at the next section
        // header.
        QTest::newRow("key of a later section") << "Dravix"
                                                << "winx"
                                                << "<default>";
        QTest::newRow("missing section") << "Nowhere"
                                         << "view"
                                         << "<default>";
        QTest::newRow("path with slashes") << "Dravix"
                                           << "appfile"
                                           << "/home/u/data/work.dvx";
    }
    void read_string()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row is read twice, from a file with LF line ends and from one with CR LF. A
        // carriage return left on the value would make the second comparison fail.
        for (const char* eol : {"\n", "\r\n"}) {
            std::string bytes = sample;
            if (std::string(eol) == "\r\n") {
                std::string crlf;
                for (char c : bytes)
                    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                bytes = "\xEF\xBB\xBF" + crlf;  // an old editor's file, with a byte order mark
            }
            write_all(path("read.ini"), bytes);
            const std::string got = get_profile_string(path("read.ini"), section.toStdString(), key.toStdString(),
                                                       "<default>");
            QCOMPARE(QString::fromStdString(got), expected);
        }
    }

    // Tells the two ways of having no number apart: a missing key or an empty value gives the
    // caller's 99, while text without leading digits gives 0.
    void read_int_data()
    {
        QTest::addColumn<QString>("value");  // "<none>": no such key
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("negative") << "-640" << -640;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("digits then text") << "42abc" << 42;
        QTest::newRow("not a number") << "abc" << 0;
        // Reading stops at the x, so just the leading 0 counts.
        QTest::newRow("hex is not read") << "0x10" << 0;
        QTest::newRow("empty value") << "" << 99;
        QTest::newRow("missing key") << "<none>" << 99;
        // A number beyond the range of int is held at the nearest limit instead of wrapping round.
        QTest::newRow("too large") << "99999999999" << INT_MAX;
        QTest::newRow("too small") << "-99999999999" << INT_MIN;
    }
    void read_int()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        const std::string body = value == "<none>" ? "" : "n=" + value.toStdString() + "\n";
        write_all(path("int.ini"), "[Dravix]\n" + body);
        // Asks for "N" where the file has "n", so each row also depends on keys being matched
        // without regard to case.
        QCOMPARE(get_profile_int(path("int.ini"), "Dravix", "N", 99), expected);
    }

    // Each row gives the whole file before and after one write, so a change to any other line
    // fails as well.
    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // Only the first view line changes, the same one that reading returns; the later view=0
        // stays. Section and key are given in another case and still match.
        QTest::newRow("replace keeps every other line") << QByteArray(sample) << "dravix"
                                                        << "VIEW"
                                                        << "1" << QByteArray(sample).replace("view=2\n", "view=1\n");
        // The key keeps its spelling, its indent and the blanks around the equals sign. The blanks
        // that followed the old value go with it.
        QTest::newRow("replace keeps the key's spelling and blanks")
            << QByteArray(sample) << "Dravix"
            << "fontname"
            << "Letter" << QByteArray(sample).replace("  FontName = Courier New  \n", "  FontName = Letter\n");
        // The new line goes directly below appfile, ahead of the empty line that separates
        // [Dravix] from [Last].
        QTest::newRow("new key after the last line of its section")
            << QByteArray(sample) << "Dravix"
            << "statusbar"
            << "0"
            << QByteArray(sample).replace("appfile=/home/u/data/work.dvx\n",
                                          "appfile=/home/u/data/work.dvx\nstatusbar=0\n");
        // The last line gets its missing line break first; otherwise the new key would be joined
        // to the value of winx.
        QTest::newRow("new key in the last section without a final line break")
            << QByteArray("[Dravix]\nwinx=1") << "Dravix"
            << "winy"
            << "2" << QByteArray("[Dravix]\nwinx=1\nwiny=2\n");
        // Here "a=b" is completed with a line break, and an empty line then sets the new section
        // off. The empty file in the next row gets no such empty line.
        QTest::newRow("new section at the end")
            << QByteArray("; only a comment\n[Other]\na=b") << "Dravix"
            << "view"
            << "0" << QByteArray("; only a comment\n[Other]\na=b\n\n[Dravix]\nview=0\n");
        QTest::newRow("empty file") << QByteArray() << "Dravix"
                                    << "view"
                                    << "1" << QByteArray("[Dravix]\nview=1\n");
        // The added line ends in CR LF like the rest, so the file does not end up with mixed line
        // ends.
        QTest::newRow("line breaks of the file are used")
            << QByteArray("[Dravix]\r\nwinx=1\r\n\r\n[B]\r\n") << "Dravix"
            << "winy"
            << "2" << QByteArray("[Dravix]\r\nwinx=1\r\nwiny=2\r\n\r\n[B]\r\n");
        // Reading trims bare blanks, so the writer has to add quotes for " x " to come back
        // unchanged.
        QTest::newRow("value with outer blanks is quoted") << QByteArray("[Dravix]\n") << "Dravix"
                                                           << "fontname"
                                                           << " x " << QByteArray("[Dravix]\nfontname=\" x \"\n");
        // Writing an empty value keeps the key with nothing after the equals sign; it does not
        // remove the line.
        QTest::newRow("empty value") << QByteArray("[Dravix]\nappfile=a.dvx\n") << "Dravix"
                                     << "appfile"
                                     << "" << QByteArray("[Dravix]\nappfile=\n");
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const std::string file = path("write.ini");
        write_all(file, before.toStdString());
        std::string error;
        QCOMPARE(write_profile_string(file, section.toStdString(), key.toStdString(), value.toStdString(), error), 0);
        QCOMPARE(QByteArray::fromStdString(read_all(file)), after);
        // Reads the value back as a caller would. The fallback is not empty, so a key stored with
        // an empty value can be told from a missing one.
        QCOMPARE(QString::fromStdString(
                     get_profile_string(file, section.toStdString(), key.toStdString(), "<default>")),
                 value);
    }

    // Values that could be mistaken for syntax. If the reader takes off outer quotes, a value that
    // has its own, such as "quoted", must be stored so that they survive; "[Dravix]" as a value
    // must not be taken for a section header.
    void round_trip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes around") << "\"quoted\"";
        QTest::newRow("single quotes around") << "'x'";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("equals and semicolon") << "a=b; c";
        QTest::newRow("brackets") << "[Dravix]";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("UTF-8") << "Kalender M\u00fcller";
    }
    // The file is not reset between rows: the first row creates it, and each later one replaces
    // the value of the row before.
    void round_trip()
    {
        QFETCH(QString, value);
        const std::string file = path("trip.ini");
        std::string error;
        QCOMPARE(write_profile_string(file, "Dravix", "fontname", value.toStdString(), error), 0);
        QCOMPARE(QString::fromStdString(get_profile_string(file, "Dravix", "fontname", "")), value);
    }

    void missing_file_reads_defaults_and_write_creates_it()
    {
        // A missing file is no failure for the readers: both return the caller's fallback.
        QCOMPARE(QString::fromStdString(get_profile_string(path("fresh.ini"), "Dravix", "fontname", "dflt")),
                 QStringLiteral("dflt"));
        QCOMPARE(get_profile_int(path("fresh.ini"), "Dravix", "view", 3), 3);
        std::string error;
        QCOMPARE(write_profile_string(path("fresh.ini"), "Dravix", "winwidth", "600", error), 0);
        // The first write creates the file with just the section and the key, without an empty
        // line in front.
        QCOMPARE(QByteArray::fromStdString(read_all(path("fresh.ini"))), QByteArray("[Dravix]\nwinwidth=600\n"));
        // The backup's name is the file's own with the last character replaced by a tilde:
        // fresh.ini gives fresh.in~.
        QVERIFY(!exists(path("fresh.in~")));  // nothing to back up yet

        // Each further write keeps the previous file as the backup.
        QCOMPARE(write_profile_string(path("fresh.ini"), "Dravix", "winheight", "400", error), 0);
        // The backup holds winwidth but not winheight, which is the state just before the second
        // write.
        QCOMPARE(QByteArray::fromStdString(read_all(path("fresh.in~"))), QByteArray("[Dravix]\nwinwidth=600\n"));
        QCOMPARE(get_profile_int(path("fresh.ini"), "Dravix", "winwidth", 0), 600);
        QCOMPARE(get_profile_int(path("fresh.ini"), "Dravix", "winheight", 0), 400);
    }

    // Each row holds text that the format cannot store. The value "a\nview=2" would put a second
    // line into the file that reads as a setting of its own, and the key "a=b" with value 1 would
    // read back as key a with value "b=1".
    void refused_writes_leave_the_file_alone_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("line break in value") << "Dravix"
                                             << "appfile"
                                             << "a\nview=2";
        QTest::newRow("carriage return in value") << "Dravix"
                                                  << "appfile"
                                                  << "a\rb";
        QTest::newRow("equals in key") << "Dravix"
                                       << "a=b"
                                       << "1";
        QTest::newRow("empty key") << "Dravix"
                                   << ""
                                   << "1";
        // The bracket would end the section's name early, after "Dra".
        QTest::newRow("bracket in section") << "Dra]vix"
                                            << "view"
                                            << "1";
        QTest::newRow("empty section") << ""
                                       << "view"
                                       << "1";
    }
    void refused_writes_leave_the_file_alone()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const std::string file = path("refused.ini");
        write_all(file, sample);
        std::string error;
        // The refusal has to come with a message for the user, and the comparison below shows that
        // not a byte of the file was changed.
        QCOMPARE(write_profile_string(file, section.toStdString(), key.toStdString(), value.toStdString(), error), -1);
        QVERIFY(!error.empty());
        QCOMPARE(read_all(file), std::string(sample));
    }

    // A write creates a missing file but not the folders above it, and it reports this with -1 and
    // a message.
    void missing_folder_fails_with_a_message()
    {
        const std::string file = path("no/such/folder/Dravix.ini");
        std::string error;
        QCOMPARE(write_profile_string(file, "Dravix", "view", "2", error), -1);
        QVERIFY(!error.empty());
    }

    void write_protected_file_is_left_alone()
    {
        const std::string file = path("Dravix.ini");
        write_all(file, "[Dravix]\nview=1\n");
        // Takes write permission from the file only. The folder stays writable, and on POSIX
        // systems that is enough to rename another file over this one, so the file's own mode has
        // to be respected for the write to fail.
        QCOMPARE(::chmod(file.c_str(), 0444), 0);
        std::string error;
        QCOMPARE(write_profile_string(file, "Dravix", "view", "2", error), -1);
        QVERIFY(!error.empty());
        QCOMPARE(read_all(file), std::string("[Dravix]\nview=1\n"));
    }

    void file_that_cannot_be_read_fails_the_write()
    {
        // A folder in place of the file: reading fails, so nothing may be replaced.
        const QString folder = dir_.path() + "/is_a_folder.ini";
        // Checked because without the folder the write would find no file at all, and would create
        // one instead of failing.
        QVERIFY(QDir().mkpath(folder));
        std::string error;
        QCOMPARE(write_profile_string(folder.toStdString(), "Dravix", "view", "2", error), -1);
        QVERIFY(!error.empty());
        QVERIFY(QFileInfo(folder).isDir());
        // Reading is more lenient than writing: where the file cannot be read, the caller gets the
        // fallback 5.
        QCOMPARE(get_profile_int(folder.toStdString(), "Dravix", "view", 5), 5);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(test_profile)
#include "test_profile.moc"
