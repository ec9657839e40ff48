#include "app/run_window.h"

#include <QApplication>
#include <QMainWindow>

std::unique_ptr<QMainWindow> make_main_window()
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Dravix"));
    window->resize(600, 400);
    return window;
}

int run_window(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto window = make_main_window();
    window->show();
    return app.exec();
}
