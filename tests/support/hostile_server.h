// The misbehaving HTTP server of tests/support/hostile_server.py (500
// answers, 100 MB answers, redirect loops, slow and silent answers, hostile
// XML), run with Debian's /usr/bin/python3 on a free port that the script
// picks and prints, and stopped when the object goes. A missing interpreter
// is a failure of the test, not a skip.
#pragma once

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

class hostile_server_t {
public:
    static constexpr const char* interpreter = "/usr/bin/python3";

    // tls_cert and tls_key (PEM files): serve https with them.
    explicit hostile_server_t(const std::string& tls_cert = {}, const std::string& tls_key = {})
        : https_(!tls_cert.empty())
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        const std::string script = std::string(DRAVIX_TEST_DATA) + "/../support/hostile_server.py";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (tls_cert.empty())
                execl(interpreter, interpreter, script.c_str(), static_cast<char*>(nullptr));
            else
                execl(interpreter, interpreter, script.c_str(), tls_cert.c_str(), tls_key.c_str(),
                      static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            return;
        }
        pid_ = pid;
        port_ = read_port(out[0]);
        close(out[0]);
        if (port_ <= 0)
            stop();
    }
    ~hostile_server_t() { stop(); }
    hostile_server_t(const hostile_server_t&) = delete;
    hostile_server_t& operator=(const hostile_server_t&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (path starts with '/'), or https.
    std::string url(const std::string& path) const
    {
        return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        // What has not ended within 5 s of SIGTERM is killed.
        kill(pid_, SIGTERM);
        int status = 0;
        const timespec step{0, 20'000'000};
        pid_t ended = 0;
        for (int i = 0; i < 250 && (ended = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
            nanosleep(&step, nullptr);
        if (ended == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    // The first line of the script's output, waited for at most 20 s.
    static int read_port(int fd)
    {
        std::string line;
        for (int i = 0; i < 200 && line.find('\n') == std::string::npos; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) < 0)
                return -1;
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            char buf[64];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return -1;
            line.append(buf, static_cast<std::size_t>(n));
        }
        return std::atoi(line.c_str());
    }

    bool https_ = false;
    int port_ = 0;
    pid_t pid_ = -1;
};
