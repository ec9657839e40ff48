// Sleep and resume through logind's signal, with the delay lock, and the
// notices sent to the desktop's notification service: against stand-in
// services on a private bus.
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "alarm_fixture.h"
#include "platform/desktop_notice.h"
#include "platform/sleep_watcher.h"

namespace {

// Local time in the zone set by initTestCase, always on 22 March 1995.
std::time_t on_day(int hour, int minute, int second = 0)
{
    return local_moment(1995, 3, 22, hour, minute, second);
}

// A bus daemon of the test's own, and the stand-in services on it.
class private_bus_c {
public:
    // Starts the daemon and waits for its address. Whatever fails on the way, the address stays
    // empty, and the tests check that before they go on.
    private_bus_c()
    {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                    .arg(dir_.path())
                    .toUtf8());
        // Closing writes out the buffered text before the daemon reads the file.
        f.close();
        // Without forking the daemon stays a child of this process, so the destructor can end it.
        // It prints its address on standard output, where the loop below picks it up.
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000))
            return;
        // Output may come in pieces, so this waits for a whole line, and gives up when nothing
        // more comes for ten seconds or the daemon ends.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~private_bus_c()
    {
        if (!connection_name_.isEmpty())
            QDBusConnection::disconnectFromBus(connection_name_);
        // The services are stopped before the bus they are connected to. Waiting for both makes
        // sure that they have ended before the members, the temporary directory among them, are
        // destroyed.
        for (QProcess* p : {&fake_, &daemon_}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    private_bus_c(const private_bus_c&) = delete;
    private_bus_c& operator=(const private_bus_c&) = delete;

    const QString& address() const { return address_; }

    bool start_services(const QStringList& which)
    {
        fake_.start(QStringLiteral(FAKE_DESKTOP_BUS), QStringList{address_} + which);
        if (!fake_.waitForStarted(10000))
            return false;
        while (!fake_.canReadLine() && fake_.waitForReadyRead(10000)) {
        }
        // The program reports when it is set up; a test that called before this line could find no
        // one on the bus.
        return fake_.readLine().trimmed() == "ready";
    }

    QDBusConnection connection()
    {
        static int serial = 0;
        // Qt keeps connections by name and would hand out the existing one for a name used before,
        // hence a new number each time. Only the latest name is remembered for the destructor.
        connection_name_ = QStringLiteral("test bus %1").arg(++serial);
        return QDBusConnection::connectToBus(address_, connection_name_);
    }

    // Asks the stand-ins' control object.
    QVariant ask(const QDBusConnection& bus, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("local.fake.Control"),
                                                           QStringLiteral("/control"),
                                                           QStringLiteral("local.fake.Control"), method);
        call.setArguments(args);
        const QDBusMessage reply = bus.call(call);
        // A reply without arguments gives an invalid QVariant, which converts to 0 or an empty
        // list.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().front();
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess fake_;
    QString address_;
    QString connection_name_;
};

void make_calendar(alarm_env_c& env, std::unique_ptr<one_time_appointment_c> record = nullptr)
{
    calendar_c book("Work", false);
    book.last_notified = on_day(9, 0);
    // The record goes into the file before the program starts, so it is loaded like that of a user
    // and not added to the open book.
    if (record)
        book.onetime.add(std::move(record));
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("work.dvx"));
    write_calendar(path, book);
    env.start(path);
    QVERIFY(env.book());
}

std::string saved_title()
{
    calendar_c saved;
    // The file is read afresh, so the title is what is on disk and not what the open book holds.
    // The text for a failed read matches no title the tests expect.
    if (read_calendar_file("work.dvx", saved) != 0)
        return "<unreadable>";
    return saved.title;
}

}  // namespace

class test_sleep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { set_tz("Europe/Berlin"); }

    void without_a_bus_nothing_happens()
    {
        // No connection of this name was ever made, so Qt gives one that is not connected. Both
        // classes must accept it, and notify must return quietly.
        sleep_watcher_c watcher(QDBusConnection(QStringLiteral("no bus")));
        QVERIFY(!watcher.is_watching());
        QVERIFY(!watcher.holds_lock());
        desktop_notifier_c notifier(QDBusConnection(QStringLiteral("no bus")));
        QVERIFY(!notifier.is_connected());
        notifier.notify(QStringLiteral("Dravix"), QStringLiteral("Dentist"), QStringLiteral("now"));
    }

    void sleep_saves_under_the_lock_and_resume_moves_the_views()
    {
        private_bus_c bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        QVERIFY(bus.start_services({QStringLiteral("--logind")}));
        QDBusConnection connection = bus.connection();
        QVERIFY(connection.isConnected());

        alarm_env_c env(on_day(12, 0));
        make_calendar(env);
        main_window_c* frame = env.frame();
        // The one private connection serves for both buses that the clock service takes.
        frame->clock_service().use_buses(connection, connection);
        sleep_watcher_c* watcher = frame->clock_service().sleep_watcher();
        QVERIFY(watcher->is_watching());
        // The lock is granted by a reply on the bus, so it may arrive only after a turn of the
        // event loop. The next check asks the other side whether it counts the same lock.
        QTRY_VERIFY(watcher->holds_lock());
        QTRY_COMPARE(bus.ask(connection, QStringLiteral("HeldLocks")).toInt(), 1);
        QCOMPARE(bus.ask(connection, QStringLiteral("Inhibits")).toStringList(),
                 QStringList{QStringLiteral("sleep|Dravix|Saving the calendar|delay")});

        // What the receivers after the frame see: saved, the lock still held.
        bool lock_during_save = false;
        std::string title_during_save;
        // Qt calls receivers in the order in which they were connected, so this one, connected
        // last, runs after the frame's and finds the file already written.
        connect(watcher, &sleep_watcher_c::about_to_sleep, this, [&] {
            lock_during_save = watcher->holds_lock();
            title_during_save = saved_title();
        });
        // The change exists only in memory until the signal comes, so finding it on disk proves
        // the save.
        env.book()->set_title("Before sleep");
        bus.ask(connection, QStringLiteral("Sleep"), {true});
        QTRY_COMPARE(title_during_save, std::string("Before sleep"));
        QVERIFY(lock_during_save);
        QVERIFY(!watcher->holds_lock());
        // The service notices the release on its own side and perhaps a little later, so this is
        // repeated, unlike the check before it.
        QTRY_COMPARE(bus.ask(connection, QStringLiteral("HeldLocks")).toInt(), 0);

        // The view is moved away and the clock set six hours on, so the date checked below can
        // come only from the resume.
        frame->set_current_date(local_moment(1995, 1, 1, 12, 0));
        env.clock.t = on_day(18, 0);
        bus.ask(connection, QStringLiteral("Sleep"), {false});
        QTRY_COMPARE(frame->current_date(), on_day(18, 0));
        // Ready for the next sleep.
        QTRY_VERIFY(watcher->holds_lock());
        QCOMPARE(bus.ask(connection, QStringLiteral("HeldLocks")).toInt(), 1);
        // One request for the first sleep and one after the resume: a lock is used up by the sleep
        // it delayed.
        QCOMPARE(bus.ask(connection, QStringLiteral("Inhibits")).toStringList().size(), 2);
        QVERIFY(env.answers.asked.empty());
    }

    void notices_reach_the_desktop_service()
    {
        private_bus_c bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        QVERIFY(bus.start_services({QStringLiteral("--notifications")}));
        QDBusConnection connection = bus.connection();

        alarm_env_c env(on_day(9, 30));
        // The angle brackets must arrive unaltered, neither escaped nor taken for markup.
        make_calendar(env, one_time(on_day(10, 0), 1800, PRIORITY_HIGH, STATUS_OPEN, "Dentist <Dr. Mayer>"));
        env.frame()->clock_service().use_buses(connection, connection);
        env.tick_at(on_day(9, 30));
        QCOMPARE(env.notices().size(), 1);
        // The notice is sent without waiting for the service, so its arrival is checked
        // repeatedly. The fields are the title, the summary and the start, in the order of notify.
        QTRY_COMPARE(bus.ask(connection, QStringLiteral("Notices")).toStringList(),
                     QStringList{QStringLiteral("Dravix|Dentist <Dr. Mayer>|Wed Mar 22 10:00:00 1995")});
    }

    void without_the_service_the_notices_still_show()
    {
        private_bus_c bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        QVERIFY(bus.start_services({}));
        QDBusConnection connection = bus.connection();

        alarm_env_c env(on_day(9, 30));
        make_calendar(env, one_time(on_day(10, 0), 1800, PRIORITY_HIGH));
        env.frame()->clock_service().use_buses(connection, connection);
        // Nobody on this bus can grant a lock, so none may be reported.
        QVERIFY(!env.frame()->clock_service().sleep_watcher()->holds_lock());
        env.tick_at(on_day(9, 30));
        QCOMPARE(env.notices().size(), 1);
        QCOMPARE(env.attention.beeps, 1);
        // A later round trip on the bus: the call to the missing service
        // has been answered (with an error) by then.
        QVERIFY(bus.ask(connection, QStringLiteral("Notices")).toStringList().isEmpty());
        // The error from the missing service neither closes the notice nor raises it again.
        QCOMPARE(env.notices().size(), 1);
        QVERIFY(env.answers.asked.empty());
    }
};

QTEST_MAIN(test_sleep)
#include "test_sleep.moc"
