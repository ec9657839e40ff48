/*
 * Runs QtKeychain jobs that read, write and delete passwords, and reports how they end through
 * callbacks. An operation first derives its key from the address and user; with no key,
 * answer_later delivers the failure, otherwise start launches the job and translates its outcome.
 * The map session_ ties the operations together: a write that fails with no store on the bus fills
 * it, read looks there before asking the store, and a successful write or a remove clears the
 * entry.
 */
#include "platform/secret_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <QUrl>
#include <qt6keychain/keychain.h>

namespace {

// Whether a secret store answers, or would be started, on the session bus.
bool store_on_bus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList stores{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                             QStringLiteral("org.kde.kwalletd6")};
    for (const QString& name : stores)
        if (bus.interface()->isServiceRegistered(name))
            return true;
    // A store that is not running but that the bus can start on demand counts as present, so a
    // failed write then keeps its own error instead of the advice to start a keyring.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (activatable.isValid())
        for (const QString& name : stores)
            if (activatable.value().contains(name))
                return true;
    return false;
}

QString error_text(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable: return QStringLiteral("No secret store is available on this desktop.");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return QStringLiteral("The secret store refused access.");
    default: break;
    }
    // Remaining errors have no wording of their own here, so the library's text is passed on where
    // it gives one.
    const QString detail = job.errorString();
    return detail.isEmpty() ? QStringLiteral("The secret store failed.")
                            : QStringLiteral("The secret store failed: %1").arg(detail);
}

}  // namespace

secret_store_c::secret_store_c(QObject* parent) : QObject(parent) {}

const QString& secret_store_c::no_store_text()
{
    // Static, because the function returns a reference that must outlive the call.
    static const QString text = QStringLiteral(
        "No secret store is running on this desktop. Start the desktop's keyring (such as GNOME Keyring or KWallet) "
        "to keep passwords, or put the password in ~/.netrc for `dravix sync`.\nUntil this window closes, Dravix "
        "uses the password typed.");
    return text;
}

secret_store_c::~secret_store_c() = default;

QString secret_store_c::key_of(const std::string& url, const std::string& user)
{
    // Scheme and path do not enter the key, so calendars of one user on the same host share a
    // password. User ann at host h with port 8443 gives "ann@h:8443".
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return QString();
    QString key = QString::fromStdString(user) + QLatin1Char('@') + u.host();
    // port() is -1 when the address names none. A default port written out therefore makes a
    // different key from the same address without it.
    if (u.port() > 0)
        key += QLatin1Char(':') + QString::number(u.port());
    return key;
}

void secret_store_c::answer_later(const done_t& done, secret_result_t r)
{
    // Counted like a real job, so running() also covers answers still waiting to be delivered. The
    // zero timer makes the callback run after the caller has returned, and with this as its
    // context it is dropped if the store is destroyed first.
    ++running_;
    QTimer::singleShot(0, this, [this, done, r] {
        --running_;
        if (done)
            done(r);
    });
}

// Common path of the three operations. The hook `then` may alter the result before `done` sees it;
// store relies on that order to replace the error text.
void secret_store_c::start(QKeychain::Job* job, done_t done, std::function<void(secret_result_t&)> then)
{
    // Never into a settings file, also where the store is missing.
    job->setInsecureFallback(false);
    // The job deletes itself after finishing, so callers must not keep the pointer.
    job->setAutoDelete(true);
    ++running_;
    // The store is the context: a job that ends after it has gone calls nothing.
    connect(job, &QKeychain::Job::finished, this, [this, done, then](QKeychain::Job* j) {
        // Lowered before the callbacks, so that done sees a count without this job and may start
        // another.
        --running_;
        secret_result_t r;
        if (j->error() == QKeychain::NoError) {
            r.status = secret_status::ok;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
                r.password = read->textData().toStdString();
        } else if (j->error() == QKeychain::EntryNotFound) {
            // Deleting an entry that does not exist reaches the wanted state, hence ok; for a read
            // it is a real "not found".
            r.status = qobject_cast<QKeychain::DeletePasswordJob*>(j) ? secret_status::ok : secret_status::not_found;
        } else {
            // The status keeps its initial value, failed.
            r.error = error_text(*j);
        }
        if (then)
            then(r);
        if (done)
            done(r);
    });
    job->start();
}

namespace {

secret_result_t no_host()
{
    // A new result starts as failed, so only the reason needs setting.
    secret_result_t r;
    r.error = QStringLiteral("The server address names no host.");
    return r;
}

}  // namespace

void secret_store_c::read(const std::string& url, const std::string& user, done_t done)
{
    const QString key = key_of(url, user);
    if (key.isEmpty())
        return answer_later(done, no_host());
    // Typed this session: newer than what a store may hold.
    if (const auto it = session_.find(key); it != session_.end()) {
        secret_result_t r;
        r.status = secret_status::ok;
        r.password = it->second;
        return answer_later(done, r);
    }
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    job->setKey(key);
    start(job, std::move(done));
}

void secret_store_c::store(const std::string& url, const std::string& user, const std::string& password, done_t done)
{
    const QString key = key_of(url, user);
    if (key.isEmpty())
        return answer_later(done, no_host());
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(service));
    job->setKey(key);
    job->setTextData(QString::fromStdString(password));
    // The hook holds its own copy of the password, since the caller's string may be gone when the
    // job ends.
    start(job, std::move(done), [this, key, password](secret_result_t& r) {
        if (r.status == secret_status::ok) {
            // The store now holds the current password; an older session copy left here would hide
            // it, as read looks in session_ first.
            session_.erase(key);
        } else if (!store_on_bus()) {
            // The status stays failed, so the caller still learns that nothing was saved, although
            // read will return this password from now on.
            session_[key] = password;
            r.error = no_store_text();
        }
    });
}

void secret_store_c::remove(const std::string& url, const std::string& user, done_t done)
{
    const QString key = key_of(url, user);
    if (key.isEmpty())
        return answer_later(done, no_host());
    // Dropped at once, whatever the job's outcome, so that a read started next no longer finds the
    // session copy.
    session_.erase(key);
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(service));
    job->setKey(key);
    start(job, std::move(done));
}
