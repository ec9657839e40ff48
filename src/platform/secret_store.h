// The passwords of the servers a calendar shares with, in the desktop's
// secret store (the Secret Service, through QtKeychain) under the service
// "Dravix", one entry for each user at a host. Nothing else ever holds
// them on disk: there is no fallback to a settings or plain file.
//
// Where no secret store is running, storing a password fails with a text
// that says what to do, and the password is kept in this object's memory
// for the rest of the session: reading it gives that password, so
// publishing works until the window closes.
//
// Every operation is a job that runs asynchronously and calls its callback
// on this object's thread once it ends (no nested event loop); a callback
// whose store has gone is not called.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>

namespace QKeychain {
class Job;
}

// How a job ended. not_found: reading found no password for the key
// (deleting a missing one is a success).
enum class secret_status { ok, not_found, failed };

struct secret_result_t {
    secret_status status = secret_status::failed;
    std::string password;  // what reading found
    QString error;         // why it failed, for the user; never the password
};

class secret_store_c : public QObject {
    Q_OBJECT
public:
    using done_t = std::function<void(const secret_result_t&)>;

    static constexpr const char* service = "Dravix";
    // Why a password could not be stored where no store runs.
    static const QString& no_store_text();

    explicit secret_store_c(QObject* parent = nullptr);
    ~secret_store_c() override;

    // The key of the password of user at the host (and port) of url:
    // "user@host:port"; "" when url names no host.
    static QString key_of(const std::string& url, const std::string& user);

    // Each fails at once (the callback still comes, later) when the key is
    // "".
    void read(const std::string& url, const std::string& user, done_t done);
    void store(const std::string& url, const std::string& user, const std::string& password, done_t done);
    void remove(const std::string& url, const std::string& user, done_t done);

    // Jobs started and not yet ended.
    int running() const { return running_; }

private:
    void start(QKeychain::Job* job, done_t done, std::function<void(secret_result_t&)> then = {});
    void answer_later(const done_t& done, secret_result_t r);

    int running_ = 0;
    // Passwords typed this session that no store could keep, by key.
    std::map<QString, std::string> session_;
};
