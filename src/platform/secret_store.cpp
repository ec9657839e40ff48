#include "platform/secret_store.h"

#include <QTimer>
#include <QUrl>
#include <qt6keychain/keychain.h>

namespace {

QString error_text(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable: return QStringLiteral("No secret store is available on this desktop.");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return QStringLiteral("The secret store refused access.");
    default: break;
    }
    const QString detail = job.errorString();
    return detail.isEmpty() ? QStringLiteral("The secret store failed.")
                            : QStringLiteral("The secret store failed: %1").arg(detail);
}

}  // namespace

secret_store_c::secret_store_c(QObject* parent) : QObject(parent) {}

secret_store_c::~secret_store_c() = default;

QString secret_store_c::key_of(const std::string& url, const std::string& user)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return QString();
    QString key = QString::fromStdString(user) + QLatin1Char('@') + u.host();
    if (u.port() > 0)
        key += QLatin1Char(':') + QString::number(u.port());
    return key;
}

void secret_store_c::fail_later(const done_t& done)
{
    ++running_;
    QTimer::singleShot(0, this, [this, done] {
        --running_;
        secret_result_t r;
        r.error = QStringLiteral("The server address names no host.");
        if (done)
            done(r);
    });
}

void secret_store_c::start(QKeychain::Job* job, done_t done)
{
    // Never into a settings file, also where the store is missing.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    ++running_;
    // The store is the context: a job that ends after it has gone calls nothing.
    connect(job, &QKeychain::Job::finished, this, [this, done](QKeychain::Job* j) {
        --running_;
        secret_result_t r;
        if (j->error() == QKeychain::NoError) {
            r.status = secret_status::ok;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
                r.password = read->textData().toStdString();
        } else if (j->error() == QKeychain::EntryNotFound) {
            r.status = qobject_cast<QKeychain::DeletePasswordJob*>(j) ? secret_status::ok : secret_status::not_found;
        } else {
            r.error = error_text(*j);
        }
        if (done)
            done(r);
    });
    job->start();
}

void secret_store_c::read(const std::string& url, const std::string& user, done_t done)
{
    const QString key = key_of(url, user);
    if (key.isEmpty())
        return fail_later(done);
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    job->setKey(key);
    start(job, std::move(done));
}

void secret_store_c::store(const std::string& url, const std::string& user, const std::string& password, done_t done)
{
    const QString key = key_of(url, user);
    if (key.isEmpty())
        return fail_later(done);
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(service));
    job->setKey(key);
    job->setTextData(QString::fromStdString(password));
    start(job, std::move(done));
}

void secret_store_c::remove(const std::string& url, const std::string& user, done_t done)
{
    const QString key = key_of(url, user);
    if (key.isEmpty())
        return fail_later(done);
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(service));
    job->setKey(key);
    start(job, std::move(done));
}
