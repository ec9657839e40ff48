/*
 * Shows help pages in a single top-level window that is built on the first request. The show
 * functions pass a URL to show_url, which gets the window from open_window, loads the page and
 * brings the window to the front. close_help destroys the window; the shared QPointer then turns
 * null, and the next request builds a new one.
 */
#include "platform/help_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/resources.h"

namespace {

QPointer<help_window_c>& the_window()
{
    static QPointer<help_window_c> window;
    return window;
}

help_window_c* open_window()
{
    QPointer<help_window_c>& window = the_window();
    if (!window) {
        window = new help_window_c();
        // Closing the window only hides it, so its page and history are still there at the next
        // request.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Closed with the program when nobody else does it.
        static bool hooked = false;
        // The connection belongs to the application, not to the window, so it is made once however
        // often the window is destroyed and built again.
        if (!hooked && qApp) {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { close_help(); });
            hooked = true;
        }
    }
    return window;
}

void show_url(const QUrl& url)
{
    help_window_c* window = open_window();
    window->show_page(url);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

help_window_c::help_window_c(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral(DRAVIX_PRODUCT_NAME " Help"));
    setWindowIcon(program_icon());
    browser_ = new QTextBrowser(this);
    // Links between help pages open in the browser widget itself; external ones are not handed to
    // the desktop.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);

    auto* bar = new QToolBar(this);
    QAction* contents = bar->addAction(QStringLiteral("&Contents"));
    QAction* back = bar->addAction(QStringLiteral("&Back"));
    QAction* forward = bar->addAction(QStringLiteral("&Forward"));
    // A new browser has no history; the two availability signals below enable the actions once
    // there is some.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QAction::triggered, this, [this] { show_page(help_contents_url()); });
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // The title is read again after each page change, and a page without one leaves the plain
    // caption.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral(DRAVIX_PRODUCT_NAME " Help")
                                       : QStringLiteral(DRAVIX_PRODUCT_NAME " Help: ") + title);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser_);
    resize(520, 480);
}

void help_window_c::show_page(const QUrl& url)
{
    browser_->setSource(url);
}

QUrl help_contents_url()
{
    return QUrl(QStringLiteral("qrc:/help/contents.html"));
}
QUrl help_on_help_url()
{
    return QUrl(QStringLiteral("qrc:/help/using_help.html"));
}

QUrl help_context_url(int context)
{
    switch (context) {
    case help_appointment_editor: return QUrl(QStringLiteral("qrc:/help/editor.html"));
    case help_appointment_notice: return QUrl(QStringLiteral("qrc:/help/notice.html"));
    case help_program_settings: return QUrl(QStringLiteral("qrc:/help/program_settings.html"));
    case help_calendar_settings: return QUrl(QStringLiteral("qrc:/help/calendar_settings.html"));
    default: return QUrl();
    }
}

void show_help_contents()
{
    show_url(help_contents_url());
}
void show_help_on_help()
{
    show_url(help_on_help_url());
}

bool show_help_context(int context)
{
    const QUrl url = help_context_url(context);
    // Context 401 shows its settings page and returns true; 5 has no page, so the contents appear
    // and the result is false.
    show_url(url.isEmpty() ? help_contents_url() : url);
    return !url.isEmpty();
}

void close_help()
{
    // Deleting null does nothing, so this may be called with no window open, and again when the
    // program quits.
    delete the_window().data();
}

help_window_c* help_window()
{
    return the_window();
}
