#include "platform/sleep_watcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString login_service = QStringLiteral("org.freedesktop.login1");
const QString login_path = QStringLiteral("/org/freedesktop/login1");
const QString login_manager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

sleep_watcher_c::sleep_watcher_c(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus)
{
    if (!bus_.isConnected())
        return;
    watching_ = bus_.connect(login_service, login_path, login_manager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepare_for_sleep(bool)));
    if (watching_)
        take_lock();
}

sleep_watcher_c::~sleep_watcher_c()
{
    if (watching_)
        bus_.disconnect(login_service, login_path, login_manager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepare_for_sleep(bool)));
}

void sleep_watcher_c::take_lock()
{
    // A lock needs file descriptors passed over the bus; without them the
    // signal alone still tells of sleep and resume.
    if (pending_ || lock_.isValid() || !(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(login_service, login_path, login_manager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Dravix") << QStringLiteral("Saving the calendar")
         << QStringLiteral("delay");
    // Asynchronous, so a slow or missing logind never holds up the window.
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &sleep_watcher_c::lock_reply);
}

void sleep_watcher_c::lock_reply(QDBusPendingCallWatcher* call)
{
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (call == pending_)
        pending_ = nullptr;
    call->deleteLater();
    if (reply.isError())
        return;
    // A lock that comes in while the system is already going to sleep would
    // only delay it: let it go again at once.
    if (sleeping_)
        return;
    lock_ = reply.value();
    if (lock_.isValid())
        emit lock_changed(true);
}

void sleep_watcher_c::release_lock()
{
    if (!lock_.isValid())
        return;
    lock_ = QDBusUnixFileDescriptor();  // closes our copy of the descriptor
    emit lock_changed(false);
}

void sleep_watcher_c::prepare_for_sleep(bool start)
{
    if (start) {
        sleeping_ = true;
        emit about_to_sleep();
        release_lock();
        // The save may have waited in a message box across the whole sleep:
        // then the resume has come already and the next sleep needs a lock.
        if (!sleeping_)
            take_lock();
    } else {
        sleeping_ = false;
        emit resumed();
        take_lock();
    }
}
