#include <QMainWindow>
#include <QtTest>

#include "app/run_window.h"

class test_startup : public QObject {
    Q_OBJECT
private slots:
    void window_opens_with_caption()
    {
        auto window = make_main_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->windowTitle(), QStringLiteral("Dravix"));
    }
};

QTEST_MAIN(test_startup)
#include "test_startup.moc"
