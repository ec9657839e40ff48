// A real secret store for the window's tests: a private session bus
// (dbus-daemon --session) with gnome-keyring-daemon serving the Secret
// Service on it, its login keyring made and unlocked from a password on
// its standard input, in a private HOME and XDG_DATA_HOME. The process
// then talks to that bus (DBUS_SESSION_BUS_ADDRESS) and has that HOME, so
// neither the user's keyring nor the user's ~/.netrc is touched. A missing
// program is a failure of the test, not a skip.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

class secret_service_t {
public:
    static constexpr const char* bus_program = "/usr/bin/dbus-daemon";
    static constexpr const char* keyring_program = "/usr/bin/gnome-keyring-daemon";

    secret_service_t()
    {
        char tmpl[] = "/tmp/dravix-keyring-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir_ = tmpl;
        for (const char* sub : {"/home", "/data", "/run"})
            std::filesystem::create_directories(dir_ + sub);
        ::chmod((dir_ + "/run").c_str(), 0700);
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        if (!start_bus())
            return;
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        start_keyring();
    }
    ~secret_service_t()
    {
        stop(keyring_pid_);
        stop(bus_pid_);
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    secret_service_t(const secret_service_t&) = delete;
    secret_service_t& operator=(const secret_service_t&) = delete;

    // The Secret Service answers on the private bus.
    bool running() const { return ready_; }
    const std::string& home() const { return dir_; }

private:
    static void stop(pid_t& pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    bool start_bus()
    {
        int out[2];
        if (pipe(out) != 0)
            return false;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(bus_program, bus_program, "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            return false;
        }
        bus_pid_ = pid;
        // The address is the first line (at most 20 s).
        std::string line;
        for (int i = 0; i < 200 && line.find('\n') == std::string::npos; ++i) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) < 0)
                break;
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            char buf[256];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        if (line.find('\n') == std::string::npos)
            return false;
        address_ = line.substr(0, line.find('\n'));
        return true;
    }

    void start_keyring()
    {
        int in[2];
        if (pipe(in) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[0]);
            close(in[1]);
            const std::string log = dir_ + "/keyring.log";
            std::freopen(log.c_str(), "a", stdout);
            std::freopen(log.c_str(), "a", stderr);
            execl(keyring_program, keyring_program, "--foreground", "--unlock", "--components=secrets",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        if (pid < 0) {
            close(in[1]);
            return;
        }
        keyring_pid_ = pid;
        const char password[] = "test-keyring";
        const ssize_t written = write(in[1], password, sizeof password - 1);
        close(in[1]);
        if (written != static_cast<ssize_t>(sizeof password - 1))
            return;
        // Ready once the service's name is on the bus (at most 20 s).
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                            QStringLiteral("secret_service_probe"));
        const timespec step{0, 20'000'000};
        for (int i = 0; i < 1000 && !ready_; ++i) {
            int status = 0;
            if (waitpid(keyring_pid_, &status, WNOHANG) == keyring_pid_) {
                keyring_pid_ = -1;
                break;
            }
            ready_ = bus.isConnected() &&
                     bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
            if (!ready_)
                nanosleep(&step, nullptr);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("secret_service_probe"));
    }

    std::string dir_;
    std::string address_;
    pid_t bus_pid_ = -1;
    pid_t keyring_pid_ = -1;
    bool ready_ = false;
};
