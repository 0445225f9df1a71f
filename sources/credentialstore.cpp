#include "sources/credentialstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLibrary>
#include <QTimer>

namespace {

// A job must not be deleted while the backend still works on it: its completion callback holds
// a plain pointer to the job. Jobs therefore belong to the application object and delete
// themselves when finished; the store only listens, so its handlers die with it.
QObject* jobOwner()
{
    return QCoreApplication::instance();
}

CredentialStore::ReadStatus readStatusOf(const QKeychain::ReadPasswordJob& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        // An empty entry holds nothing worth taking over a value from elsewhere.
        return job.textData().isEmpty() ? CredentialStore::ReadStatus::NotFound : CredentialStore::ReadStatus::Found;
    case QKeychain::EntryNotFound:
        return CredentialStore::ReadStatus::NotFound;
    default:
        return CredentialStore::ReadStatus::Failed;
    }
}

// The backend keeps one session with the Secret Service for the whole process. When the service
// restarts, that session is gone and every later call fails, until it is dropped: the next call
// then opens a new one.
void renewSecretServiceSession()
{
    using Disconnect = void (*)();
    static const auto disconnect
        = reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

} // namespace

CredentialStore::CredentialStore(QObject* parent)
    : QObject(parent)
{
}

QString CredentialStore::serviceName()
{
    return QStringLiteral("Mirovo Player");
}

QString CredentialStore::entryKey(const QString& sourceName, const QString& field)
{
    return sourceName + QLatin1Char('/') + field;
}

void CredentialStore::read(const QString& key, ReadHandler done)
{
    auto* job = new QKeychain::ReadPasswordJob(serviceName(), jobOwner());
    job->setKey(key);
    ++outstandingReads;
    connect(job, &QKeychain::Job::finished, this, [this, job, done = std::move(done)] {
        readAnswered();
        done(readStatusOf(*job), job->textData());
    });
    job->start();
}

void CredentialStore::write(const QString& key, const QString& value, WriteHandler done)
{
    retryInNewSession(
        [this, key, value](WriteHandler handler) { startWrite(key, value, std::move(handler)); }, std::move(done));
}

void CredentialStore::remove(const QString& key, WriteHandler done)
{
    retryInNewSession([this, key](WriteHandler handler) { startRemove(key, std::move(handler)); }, std::move(done));
}

void CredentialStore::retryInNewSession(const std::function<void(WriteHandler)>& attempt, WriteHandler done)
{
    attempt([attempt, done = std::move(done)](bool succeeded) {
        if (succeeded) {
            if (done)
                done(true);
            return;
        }
        renewSecretServiceSession();
        attempt(done);
    });
}

void CredentialStore::startWrite(const QString& key, const QString& value, WriteHandler done)
{
    auto* job = new QKeychain::WritePasswordJob(serviceName(), jobOwner());
    job->setKey(key);
    job->setTextData(value);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (done)
            done(job->error() == QKeychain::NoError);
    });
    job->start();
}

void CredentialStore::startRemove(const QString& key, WriteHandler done)
{
    auto* job = new QKeychain::DeletePasswordJob(serviceName(), jobOwner());
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (done)
            done(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    });
    job->start();
}

bool CredentialStore::waitForReads(std::chrono::milliseconds limit)
{
    if (outstandingReads == 0)
        return true;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    waitLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waitLoop = nullptr;
    return outstandingReads == 0;
}

void CredentialStore::readAnswered()
{
    --outstandingReads;
    if (outstandingReads == 0 && waitLoop)
        waitLoop->quit();
}
