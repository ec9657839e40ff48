/*
 * Runs the calendar inside a Qt application object that stops exceptions at event delivery. One
 * application object and one file path serve the whole call, while each run of the loop's body
 * builds its own application_c.
 */
#include "app/run_window.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

#include "app/application.h"
#include "datetime/check.h"
#include "platform/message_box.h"

bool guarded_application_c::notify(QObject* receiver, QEvent* event)
{
    // Exceptions must not travel through Qt's event loop, so they are noted here and the loop is
    // told to end with -1.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        note_uncaught_exception(e.what());
    } catch (...) {
        note_uncaught_exception(nullptr);
    }
    QCoreApplication::exit(-1);
    return false;
}

int run_window(int argc, char** argv)
{
    guarded_application_c qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral(DRAVIX_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(DRAVIX_PRODUCT_VERSION));
    // The main window ends the run, also while other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    set_assertion_reporter([](const std::string& text) {
        message_box(nullptr, QString::fromStdString(text), mb_icon::stop, mb_buttons::ok);
    });
    // dravix FILE: a calendar to open, named against the current folder.
    const QString file = argc == 2 ? QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath() : QString();
    // With no argument, or more than one, the path handed over is empty.
    return run_loop([&file] {
        application_c app(QStringLiteral(DRAVIX_PRODUCT_NAME));
        app.set_file_to_open(file);
        return app.run();
    });
}
