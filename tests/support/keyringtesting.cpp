/*
 * Runs keychain jobs one at a time for tests, blocking the caller in a local event loop until the
 * job on the stack has finished or 20 seconds have passed.
 */
#include "keyringtesting.h"

#include "sources/credentialstore.h"

#include <qt6keychain/keychain.h>

#include <QSignalSpy>

namespace KeyringTesting {

QString storedValue(const QString& key)
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Mirovo Player"));
    // Kept until it has finished: the backend still refers to a running job.
    job.setAutoDelete(false);
    job.setKey(key);
    QSignalSpy finished(&job, &QKeychain::Job::finished);
    job.start();
    // A timeout gives the same empty string as a failed read.
    return finished.wait(20000) && job.error() == QKeychain::NoError ? job.textData() : QString();
}

void removeEntriesOf(const QStringList& sourceNames)
{
    for (const QString& name : sourceNames) {
        for (const char* field : { "password", "subscriptionKey", "addressPassword" }) {
            QKeychain::DeletePasswordJob job(QStringLiteral("Mirovo Player"));
            job.setAutoDelete(false);
            job.setKey(CredentialStore::entryKey(name, QLatin1String(field)));
            QSignalSpy finished(&job, &QKeychain::Job::finished);
            job.start();
            // The result is not looked at, so an entry that was never stored does not stop the
            // loop.
            finished.wait(20000);
        }
    }
}

} // namespace KeyringTesting
