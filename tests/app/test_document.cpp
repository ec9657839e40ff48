// The calendar document on its own, on a window that is never shown: where
// its dialogs go, the file it remembers, and what it tells about the book
// going and the views.
#include <QFileDialog>
#include <QInputDialog>
#include <QtTest>

#include "app/calendar_document.h"
#include "app_fixture.h"
#include "model/calendar.h"

// Drives a document through New, Save As, Open and Close on a plain widget, with dialogs and
// message boxes answered from scripts. Each signal appends a line telling whether the book is
// there at that moment, so one list comparison checks both order and state. The dialog steps
// collect parents and captions for a check at the end. The commands build on each other: Open
// reads the file that Save As wrote, and Close drops a change made to the opened book.
class test_document : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        cwd_ = std::make_unique<temp_cwd_c>();
        // Save As writes data/work.dvx below and needs the folder.
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
    }
    void cleanup() { cwd_.reset(); }

    void file_commands_on_a_window_never_shown()
    {
        answerer_c answers;
        dialog_script_c dialogs;
        QWidget window;
        config_t config;
        calendar_document_c document(&window, config, QStringLiteral("Dravix"));

        // What the signals find: whether a book is there when they come.
        QStringList told;
        // Connected before the first command, so that the signals of New are recorded too.
        connect(&document, &calendar_document_c::book_windows_closing, this,
                [&] { told << (document.book() ? "windows go, book there" : "windows go, no book"); });
        connect(&document, &calendar_document_c::view_changed, this,
                [&] { told << (document.book() ? "view, book there" : "view, no book"); });
        QList<QWidget*> parents;
        QStringList captions;

        dialogs.then([&](QDialog* d) {
            parents << d->parentWidget();
            captions << d->windowTitle();
            qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("Work"));
            return int{QDialog::Accepted};
        });
        document.cm_file_new();
        QVERIFY(document.book());
        QCOMPARE(document.book()->title, std::string("Work"));
        QVERIFY(document.untitled());
        QVERIFY(!document.can_save_silently());
        // New goes through the closing of a book even when none is open; the second view signal
        // comes once the new book is in place.
        QCOMPARE(told, QStringList({"windows go, no book", "view, no book", "view, book there"}));

        const QString path = QDir::current().absoluteFilePath(QStringLiteral("data/work.dvx"));
        dialogs.then([&](QDialog* d) {
            parents << d->parentWidget();
            captions << d->windowTitle();
            qobject_cast<QFileDialog*>(d)->selectFile(path);
            return int{QDialog::Accepted};
        });
        document.cm_file_save_as();
        QVERIFY(!document.untitled());
        QVERIFY(document.can_save_silently());
        QCOMPARE(config.appfile, QFile::encodeName(path).toStdString());
        QVERIFY(QFile::exists(path));

        // Opening another calendar closes the windows while the old book is
        // still there for them.
        told.clear();
        dialogs.then([&](QDialog* d) {
            parents << d->parentWidget();
            captions << d->windowTitle();
            qobject_cast<QFileDialog*>(d)->selectFile(path);
            return int{QDialog::Accepted};
        });
        document.cm_file_open();
        QVERIFY(document.book());
        // Unlike with New, no view signal finds the document without a book.
        QCOMPARE(told, QStringList({"windows go, book there", "view, book there", "view, book there"}));

        told.clear();
        document.book()->set_title("Changed");
        // Without a queued answer the box would be answered yes, and the change saved.
        answers.answers = {mb_answer::no};
        document.cm_file_close();
        QVERIFY(!document.book());
        QCOMPARE(told, QStringList({"windows go, book there", "view, no book"}));
        QCOMPARE(config.appfile, std::string());
        QVERIFY(!document.can_save_silently());

        // Three dialogs for four commands: Close shows only a message box.
        QCOMPARE(parents, QList<QWidget*>({&window, &window, &window}));
        QCOMPARE(captions, QStringList({"Dravix", "Dravix: Save As", "Dravix: Open"}));
        QCOMPARE(answers.texts(), QStringList({"Do you want to save the changed calendar?"}));
        QCOMPARE(dialogs.unexpected, 0);
        QVERIFY(!window.isVisible());
    }

private:
    std::unique_ptr<temp_cwd_c> cwd_;
};

QTEST_MAIN(test_document)
#include "test_document.moc"
