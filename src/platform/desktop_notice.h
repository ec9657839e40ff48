// Notices on the desktop's notification service (org.freedesktop.Notifications
// on the session bus), besides the program's own windows. Without the bus or
// the service nothing happens.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class desktop_notifier_c : public QObject {
    Q_OBJECT
public:
    explicit desktop_notifier_c(const QDBusConnection& bus, QObject* parent = nullptr);

    bool is_connected() const { return bus_.isConnected(); }

    // Sends one notice, not waiting for an answer: `summary` as its title
    // (never read as markup), `body` as it is (a service may read markup in
    // it, so callers pass plain words).
    void notify(const QString& app_name, const QString& summary, const QString& body);

private:
    QDBusConnection bus_;
};
