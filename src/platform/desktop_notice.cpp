/*
 * Packs a notice into one D-Bus method call and sends it over the connection kept since
 * construction.
 */
#include "platform/desktop_notice.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

desktop_notifier_c::desktop_notifier_c(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

void desktop_notifier_c::notify(const QString& app_name, const QString& summary, const QString& body)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    // Order and types must match the signature of Notify: the unsigned 0 asks for a new notice,
    // not a replacement, and -1 leaves the expiry time to the service.
    call << app_name << uint{0} << QString() << summary << body << QStringList() << QVariantMap() << int{-1};
    // No answer is awaited: a missing service only earns an error reply
    // that is dropped.
    bus_.send(call);
}
