// A real CalDAV server for the tests: Debian's radicale, started on
// 127.0.0.1 on a free port with a storage folder of its own and one
// htpasswd user, and stopped (and its folder removed) when the object goes.
// A missing /usr/bin/radicale is a failure of the test, not a skip: the
// setup script installs it.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "support/shell_output.h"

class radicale_server_t {
public:
    static constexpr const char* program = "/usr/bin/radicale";
    static constexpr const char* user = "alice";
    static constexpr const char* password = "secret";

    // tls_cert and tls_key (PEM files): serve https with them.
    explicit radicale_server_t(std::string tls_cert = {}, std::string tls_key = {})
        : cert_(std::move(tls_cert)), key_(std::move(tls_key))
    {
        char tmpl[] = "/tmp/dravix-radicale-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/storage");
        std::ofstream(dir_ + "/users") << user << ':' << password << '\n';
        for (int attempt = 0; attempt < 5 && !running(); ++attempt)
            start();
    }
    ~radicale_server_t()
    {
        stop();
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    radicale_server_t(const radicale_server_t&) = delete;
    radicale_server_t& operator=(const radicale_server_t&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    const std::string& folder() const { return dir_; }
    // "http://127.0.0.1:PORT" + path (path starts with '/').
    std::string url(const std::string& path = "/") const
    {
        return std::string(cert_.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The URL of a calendar collection of the user, made on the server
    // (MKCALENDAR through curl); "" when it could not be made.
    std::string make_calendar(const std::string& name) const
    {
        const std::string u = url(std::string("/") + user + "/" + name + "/");
        const std::string cmd = "curl -s -o /dev/null -w '%{http_code}' -k -u " + std::string(user) + ':' + password +
                                " -X MKCALENDAR '" + u + "'";
        return shell_output(cmd) == "201" ? u : std::string();
    }
    // The method of each request Dravix made so far (its user agent), in
    // order, as the server logged them: what a sync costs, counted where
    // it is paid.
    std::vector<std::string> dravix_requests() const
    {
        std::ifstream log(dir_ + "/log");
        std::vector<std::string> methods;
        for (std::string line; std::getline(log, line);) {
            const std::size_t at = line.find(" request for ");
            if (at == std::string::npos || line.find(" using 'Dravix'") == std::string::npos)
                continue;
            const std::size_t start = line.rfind(' ', at - 1);
            methods.push_back(line.substr(start + 1, at - start - 1));
        }
        return methods;
    }
    // Stops the server (a server that is down); the destructor does it too.
    void stop()
    {
        if (pid_ <= 0)
            return;
        // radicale 3.1 sometimes misses a SIGTERM that comes while it waits
        // in select(): what has not ended within 5 s is killed.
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
    static int free_port()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(s);
        return port;
    }
    // Whether the process pid listens on 127.0.0.1:port. A connection that
    // is accepted proves nothing: another test's server may have taken the
    // free port meanwhile (radicale then fails to bind and ends).
    static bool listens(pid_t pid, int port)
    {
        char local[16];
        std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
        std::ifstream tcp("/proc/net/tcp");
        std::string line, socket_link;
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (address == local && state == "0A")
                socket_link = "socket:[" + inode + "]";
        }
        if (socket_link.empty())
            return false;
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (std::filesystem::read_symlink(fd.path(), ec).string() == socket_link)
                return true;
        return false;
    }
    void start()
    {
        port_ = free_port();
        const std::string config = dir_ + "/config";
        {
            std::ofstream c(config);
            c << "[server]\nhosts = 127.0.0.1:" << port_ << "\n";
            if (!cert_.empty())
                c << "ssl = True\ncertificate = " << cert_ << "\nkey = " << key_ << "\n";
            c << "[auth]\ntype = htpasswd\nhtpasswd_filename = " << dir_ << "/users\nhtpasswd_encryption = plain\n"
              << "[storage]\nfilesystem_folder = " << dir_ << "/storage\n"
              << "[logging]\nlevel = info\nmask_passwords = True\n";
        }
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string log = dir_ + "/log";
            std::freopen(log.c_str(), "a", stdout);
            std::freopen(log.c_str(), "a", stderr);
            execl(program, program, "--config", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return;
        pid_ = pid;
        // Wait until it listens (at most 20 s), or until it has ended.
        const timespec step{0, 20'000'000};
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            if (listens(pid_, port_))
                return;
            nanosleep(&step, nullptr);
        }
        stop();
    }

    std::string cert_, key_;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};
