#include "platform/single_instance.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

namespace {

const QByteArray raise_request = "raise\n";
// "open", a tab, the file's path in UTF-8, a line feed.
const QByteArray open_request = "open\t";
const QByteArray raise_answer = "ok\n";
constexpr int connect_attempts = 10;  // the first instance may not listen yet
constexpr int retry_pause_ms = 100;
constexpr int answer_timeout_ms = 3000;
constexpr int ending_wait_ms = 3000;  // for a first instance that no longer answers

// Runs the event loop until `done`, the socket's failure or the timeout. The
// first instance may be this same process (tests), so the answer must not be
// waited for blocking.
template <typename Pred>
bool wait_until(Pred done, int timeout_ms, QLocalSocket& socket)
{
    auto finished = [&] { return done() || socket.state() == QLocalSocket::UnconnectedState; };
    if (!finished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        auto check = [&] {
            if (finished())
                loop.quit();
        };
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QLocalSocket::connected, &loop, check);
        QObject::connect(&socket, &QLocalSocket::readyRead, &loop, check);
        QObject::connect(&socket, &QLocalSocket::stateChanged, &loop, check);
        QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, check);
        timer.start(timeout_ms);
        loop.exec();
    }
    return done();
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

single_instance_c::single_instance_c(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

single_instance_c::~single_instance_c()
{
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

QString single_instance_c::default_name()
{
    return QStringLiteral(DRAVIX_PRODUCT_NAME "-%1").arg(static_cast<qulonglong>(::getuid()));
}

namespace {

// The user's private runtime folder when the session has one, so that no
// other user can take the lock or the socket name first; else the temp folder.
QString channel_folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime);
    return QDir::tempPath();
}

}  // namespace

QString single_instance_c::lock_path(const QString& name)
{
    return QDir(channel_folder()).filePath(name + QStringLiteral(".lock"));
}

QString single_instance_c::socket_path(const QString& name)
{
    return QDir(channel_folder()).filePath(name);
}

bool single_instance_c::is_listening() const
{
    return server_ && server_->isListening();
}

bool single_instance_c::claim(const QString& file)
{
    if (lock_ && lock_->isLocked())
        return true;
    lock_ = std::make_unique<QLockFile>(lock_path(name_));
    // The holder keeps the lock for hours: only a dead owner makes it stale,
    // never its age.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            // A name the line cannot carry is not sent: the window still comes forward.
            const bool sendable = file.toUtf8().size() + open_request.size() < max_message &&
                                  !file.contains(QLatin1Char('\n'));
            answered_ = ask_first_instance(sendable ? file : QString());
            // No answer: the first instance may be ending (its window closed,
            // its last work under way). Once its lock is free, this start is
            // the first, rather than a start that shows nothing.
            if (answered_ || !lock_->tryLock(ending_wait_ms)) {
                lock_.reset();
                return false;
            }
        } else {
            error_ = QStringLiteral("Cannot create the lock file %1.").arg(lock_path(name_));
            lock_.reset();
            return true;
        }
    }

    // Only the lock holder touches the socket, so a socket file left by a
    // crash can be removed safely.
    QLocalServer::removeServer(socket_path(name_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &single_instance_c::on_new_connection);
    if (!server_->listen(socket_path(name_)))
        error_ = server_->errorString();
    return true;
}

void single_instance_c::on_new_connection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto on_data = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > max_message)  // not one of ours
                    socket->disconnectFromServer();
                return;
            }
            const QByteArray line = socket->readLine(max_message + 1);
            const bool open = line.startsWith(open_request) && line.endsWith('\n');
            if (line == raise_request || open) {
                socket->write(raise_answer);
                socket->flush();
                QString file;
                if (open) {
                    file = QString::fromUtf8(line.mid(open_request.size()).chopped(1));
                    // Only an absolute path without a line break of its own.
                    if (!file.startsWith(QLatin1Char('/')) || file.contains(QLatin1Char('\r')))
                        file.clear();
                }
                // Told from the event loop, once this connection is let go:
                // whoever acts on it may ask a question, whose event loop
                // would see the connection end and delete it under us.
                QMetaObject::invokeMethod(
                    this, [this, file] { tell_request(file); }, Qt::QueuedConnection);
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, on_data);
        on_data();
    }
}

void single_instance_c::tell_request(const QString& file)
{
    emit activation_requested();
    if (!file.isEmpty())
        emit open_requested(file);
}

bool single_instance_c::ask_first_instance(const QString& file)
{
    for (int attempt = 0; attempt < connect_attempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socket_path(name_));
        if (!wait_until([&] { return socket.state() == QLocalSocket::ConnectedState; }, answer_timeout_ms, socket)) {
            pause(retry_pause_ms);
            continue;
        }
        const QByteArray request = file.isEmpty() ? raise_request : open_request + file.toUtf8() + '\n';
        socket.write(request);
        socket.flush();
        const bool answered = wait_until([&] { return socket.canReadLine(); }, answer_timeout_ms, socket);
        const bool ok = answered && socket.readLine(64) == raise_answer;
        socket.abort();
        return ok;
    }
    return false;
}

void activate_and_restore(QWidget* window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    window->show();
    window->raise();
    window->activateWindow();
}
