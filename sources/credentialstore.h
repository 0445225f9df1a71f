#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QEventLoop;

// Secrets of the sources in the user's credential store (the Secret Service through QtKeychain),
// one entry per source and field under the service "Mirovo Player". Every handler is called
// once, later, on the GUI thread, and never after the store is gone.
class CredentialStore : public QObject {
    Q_OBJECT

public:
    enum class ReadStatus {
        Found,
        NotFound,
        Failed,
    };
    using ReadHandler = std::function<void(ReadStatus status, const QString& value)>;
    using WriteHandler = std::function<void(bool succeeded)>;

    explicit CredentialStore(QObject* parent);

    static QString serviceName();
    static QString entryKey(const QString& sourceName, const QString& field);

    void read(const QString& key, ReadHandler done);
    // An empty handler is allowed where the outcome does not matter. A write or removal that fails
    // is tried once more in a new session before it reports the failure.
    void write(const QString& key, const QString& value, WriteHandler done);
    // Succeeds as well when there was no such entry.
    void remove(const QString& key, WriteHandler done);

    // Runs a local event loop until every read has been answered or `limit` has passed, and tells
    // whether all were answered. Meant for start-up only: a locked keyring can keep a read waiting
    // for the user indefinitely, so the limit is what bounds the wait.
    bool waitForReads(std::chrono::milliseconds limit);

private:
    void readAnswered();
    void startWrite(const QString& key, const QString& value, WriteHandler done);
    void startRemove(const QString& key, WriteHandler done);
    void retryInNewSession(const std::function<void(WriteHandler)>& attempt, WriteHandler done);

    int outstandingReads = 0;
    QEventLoop* waitLoop = nullptr;
};
