// The passwords of the servers a calendar shares with, in the desktop's
// secret store (the Secret Service, through QtKeychain) under the service
// "Dravix", one entry for each user at a host. Nothing else ever holds
// them: without a secret store a job fails, and there is no fallback to a
// settings or plain file.
//
// Every operation is a job that runs asynchronously and calls its callback
// on this object's thread once it ends (no nested event loop); a callback
// whose store has gone is not called.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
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
    void start(QKeychain::Job* job, done_t done);
    void fail_later(const done_t& done);

    int running_ = 0;
};
