// Stand-ins for the login manager and the desktop's notification service on
// a private bus, for the tests: they answer like the real services, and a
// control object lets the test make the system sleep and wake up and ask
// what the services saw.
//
//   fake_desktop_bus ADDRESS [--logind] [--notifications]
//
// Prints "ready" once the services are on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <vector>

class fake_logind_c : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList inhibits;
    std::vector<int> lock_ends;  // our ends of the handed-out locks

    // Locks whose other end is still open somewhere.
    int held() const
    {
        int n = 0;
        for (int fd : lock_ends) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++n;
        }
        return n;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        inhibits << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        lock_ends.push_back(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]);  // keeps a copy of its own
        ::close(ends[1]);
        return lock;
    }

signals:
    void PrepareForSleep(bool start);
};

class fake_notifications_c : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList notices;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        notices << QStringList{app, summary, body}.join(QLatin1Char('|'));
        return uint(notices.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class fake_control_c : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.fake.Control")
public:
    fake_logind_c* logind = nullptr;
    fake_notifications_c* notifications = nullptr;

public slots:
    void Sleep(bool start)
    {
        if (logind)
            emit logind->PrepareForSleep(start);
    }
    int HeldLocks() { return logind ? logind->held() : 0; }
    QStringList Inhibits() { return logind ? logind->inhibits : QStringList(); }
    QStringList Notices() { return notifications ? notifications->notices : QStringList(); }
    void Quit() { QCoreApplication::quit(); }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fake_desktop_bus ADDRESS [--logind] [--notifications]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args.at(1), QStringLiteral("fake"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_desktop_bus: cannot connect to %s\n", qPrintable(args.at(1)));
        return 1;
    }
    fake_control_c control;
    fake_logind_c logind;
    fake_notifications_c notifications;
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    if (args.contains(QStringLiteral("--logind"))) {
        control.logind = &logind;
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, exported) ||
            !bus.registerService(QStringLiteral("org.freedesktop.login1")))
            return 1;
    }
    if (args.contains(QStringLiteral("--notifications"))) {
        control.notifications = &notifications;
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications, exported) ||
            !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
            return 1;
    }
    if (!bus.registerObject(QStringLiteral("/control"), &control, exported) ||
        !bus.registerService(QStringLiteral("local.fake.Control")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_desktop_bus.moc"
