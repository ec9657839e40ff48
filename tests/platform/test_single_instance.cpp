#include <QLocalSocket>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "platform/single_instance.h"

namespace {

// A name of this test run only, so parallel runs and a running program do
// not meet.
QString private_name(const char* what)
{
    return QStringLiteral("dravix-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(what);
}

}  // namespace

class test_single_instance : public QObject {
    Q_OBJECT
private slots:
    // With the user number in the name, two users of one machine do not block each other: user
    // 1000 gets "Dravix-1000".
    void default_name_holds_program_and_user()
    {
        QCOMPARE(single_instance_c::default_name(),
                 QStringLiteral("Dravix-%1").arg(static_cast<qulonglong>(::getuid())));
    }

    void second_instance_is_refused_and_first_is_asked_to_show()
    {
        const QString name = private_name("pair");
        single_instance_c first(name);
        QSignalSpy asked(&first, &single_instance_c::activation_requested);
        QVERIFY(first.claim());
        QVERIFY(first.is_listening());

        single_instance_c second(name);
        QVERIFY(!second.claim());
        QVERIFY(second.was_answered());
        QTRY_COMPARE(asked.count(), 1);

        // A third start is refused the same way.
        single_instance_c third(name);
        QVERIFY(!third.claim());
        QTRY_COMPARE(asked.count(), 2);
    }

    // A later start with a file hands its path to the first, which shows
    // its window and is asked to open it; a path the line cannot carry only
    // brings the window forward.
    void second_instance_hands_over_its_file()
    {
        const QString name = private_name("file");
        single_instance_c first(name);
        QSignalSpy asked(&first, &single_instance_c::activation_requested);
        QSignalSpy opened(&first, &single_instance_c::open_requested);
        QVERIFY(first.claim());

        single_instance_c second(name);
        QVERIFY(!second.claim(QStringLiteral("/home/u/Kalender \u00e4/work.dvx")));
        QVERIFY(second.was_answered());
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("/home/u/Kalender \u00e4/work.dvx"));

        single_instance_c third(name);
        QVERIFY(!third.claim(QStringLiteral("/a/b\nraise")));
        single_instance_c fourth(name);
        QVERIFY(!fourth.claim(QStringLiteral("/") + QString(5000, QLatin1Char('x'))));
        QTRY_COMPARE(asked.count(), 3);
        QCOMPARE(opened.count(), 1);
    }

    void next_start_after_the_first_ended_is_first()
    {
        const QString name = private_name("again");
        {
            // Leaving the block destroys this instance, which must take its lock file with it.
            single_instance_c first(name);
            QVERIFY(first.claim());
        }
        QVERIFY(!QFile::exists(single_instance_c::lock_path(name)));
        single_instance_c next(name);
        QVERIFY(next.claim());
        QVERIFY(next.is_listening());
    }

    void stale_socket_from_a_crash_is_replaced()
    {
        const QString name = private_name("stale");
        // A bound socket that nobody listens on, as a crashed instance leaves it.
        const QByteArray path = single_instance_c::socket_path(name).toLocal8Bit();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QVERIFY(static_cast<std::size_t>(path.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        single_instance_c first(name);
        QSignalSpy asked(&first, &single_instance_c::activation_requested);
        QVERIFY(first.claim());
        QVERIFY(first.is_listening());
        single_instance_c second(name);
        QVERIFY(!second.claim());
        QTRY_COMPARE(asked.count(), 1);
    }

    // What a later instance asks is told only after its connection has been
    // let go: a receiver that asks a question, and so runs the events that
    // end the connection, finds nothing of it left to use.
    void request_is_told_after_the_connection_is_gone()
    {
        const QString name = private_name("told");
        single_instance_c first(name);
        QVERIFY(first.claim());
        int live_connections = -1;
        connect(&first, &single_instance_c::open_requested, this, [&] {
            live_connections = 0;
            for (QLocalSocket* s : first.findChildren<QLocalSocket*>())
                if (s->state() != QLocalSocket::UnconnectedState)
                    ++live_connections;
        });
        single_instance_c second(name);
        QVERIFY(!second.claim(QStringLiteral("/tmp/a.dvx")));
        QTRY_VERIFY(live_connections >= 0);
        QCOMPARE(live_connections, 0);
    }

    // A first instance that is ending (its window closed, its last work
    // under way) takes a request without answering and then lets its lock
    // go: the later start becomes the first rather than showing nothing.
    void start_while_the_first_is_ending_becomes_the_first()
    {
        const QString name = private_name("ending");
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            QLockFile lock(single_instance_c::lock_path(name));
            lock.setStaleLockTime(0);
            const QByteArray path = single_instance_c::socket_path(name).toLocal8Bit();
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
            ::unlink(path.constData());
            if (!lock.tryLock(0) || fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                ::listen(fd, 4) != 0)
                ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            // The request is read, never answered; then the instance ends.
            const int conn = ::accept(fd, nullptr, nullptr);
            char c = 0;
            while (conn >= 0 && ::read(conn, &c, 1) == 1 && c != '\n') {
            }
            lock.unlock();
            ::unlink(path.constData());
            ::_exit(c == '\n' ? 0 : 3);
        }
        QVERIFY(child > 0);
        char r = 0;
        QCOMPARE(::read(ready[0], &r, 1), ssize_t{1});
        ::close(ready[0]);
        ::close(ready[1]);

        single_instance_c later(name);
        const bool first = later.claim(QStringLiteral("/tmp/a.dvx"));
        int status = -1;
        ::waitpid(child, &status, 0);
        QCOMPARE(status, 0);
        QVERIFY(first);
        QVERIFY(!later.was_answered());
        QVERIFY(later.is_listening());
    }

    void lock_of_a_dead_process_is_taken_over()
    {
        const QString name = private_name("dead");
        // The child leaves with _exit(), which skips the exit handlers copied from the parent.
        // waitpid() must follow before the lock is tried, as an ended child keeps its process
        // number until it is reaped.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        ::waitpid(child, nullptr, 0);
        QFile lock(single_instance_c::lock_path(name));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The lock carries this machine's own name, because a process number says nothing about a
        // process on another host.
        lock.write(QByteArray::number(child) + "\ndravix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        single_instance_c first(name);
        QVERIFY(first.claim());
        QVERIFY(first.is_listening());
    }

    void old_lock_of_a_running_instance_still_holds()
    {
        // The first instance runs for days; the age of its lock must not
        // make a later start take over.
        const QString name = private_name("old");
        single_instance_c first(name);
        QVERIFY(first.claim());
        const QByteArray lock = single_instance_c::lock_path(name).toLocal8Bit();
        utimbuf long_ago{};
        // Three days back: 3 * 86400 = 259200 seconds.
        long_ago.actime = long_ago.modtime = std::time(nullptr) - 3 * 86400;
        QCOMPARE(::utime(lock.constData(), &long_ago), 0);

        single_instance_c second(name);
        QVERIFY(!second.claim());
        QVERIFY(first.is_listening());
    }

    void activate_and_restore_leaves_minimised_and_maximised_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("both") << int(Qt::WindowMinimized | Qt::WindowMaximized);
        QTest::newRow("hidden") << int(Qt::WindowNoState);
    }
    void activate_and_restore_leaves_minimised_and_maximised()
    {
        QFETCH(int, state);
        QWidget window;
        window.setWindowState(Qt::WindowStates(state));
        // The hidden row stays unshown, so activate_and_restore() has to show the window itself.
        if (state != Qt::WindowNoState)
            window.show();
        activate_and_restore(&window);
        QVERIFY(window.isVisible());
        // The mask leaves out other flags such as Qt::WindowActive, which activation may set.
        QCOMPARE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowStates());
    }
};

QTEST_MAIN(test_single_instance)
#include "test_single_instance.moc"
