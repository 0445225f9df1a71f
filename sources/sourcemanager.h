#pragma once

#include "core/records.h"
#include "sources/credentialstore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

class QTimer;

// The configured sources and the last active source name, mirrored in the user's settings
// (organization "Mirovo", application "Player"); passwords and subscription keys live in the
// credential store.
class SourceManager : public QObject {
    Q_OBJECT

public:
    explicit SourceManager(QObject* parent);

    void load();
    void persist();

    QList<SourceConfig> sources() const;
    QString lastActiveSourceName() const;
    void setLastActiveSourceName(const QString& name);
    void saveSource(const SourceConfig& config);
    void removeSource(const QString& name);

    // A secret the credential store has not taken yet. It is tried again now and then while the
    // program runs; until then it lives in memory only.
    struct UnsavedSecret {
        QString sourceName;
        // "password", "subscriptionKey" or "addressPassword".
        QString field;
    };
    QList<UnsavedSecret> unsavedSecrets() const;
    // Whether the start found the settings file cut or unreadable and put its last good copy back.
    bool settingsRestored() const;

    // Tests shorten the wait between two attempts; the program keeps the default.
    static void setSecretRetryInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    void unsavedSecretsChanged();

private:
    // The secrets of a record: the password, the subscription key and the password that a playlist
    // address may carry. The key names the entry's field (and the settings key of the first two).
    struct SecretField {
        const char* key;
        QString (*value)(const SourceConfig& record);
        void (*put)(SourceConfig& record, const QString& value);
    };
    static const SecretField secretFields[3];

    void readSettings();
    void requestStoredSecrets();
    void takeStoredSecret(
        const QString& name, const SecretField& field, CredentialStore::ReadStatus status, const QString& value);
    void syncSecret(const SourceConfig& record, const SecretField& field);
    void storeEntry(const QString& key, const UnsavedSecret& entry, bool retry);
    void entryStored(const QString& key, const QString& value, const UnsavedSecret& entry, bool succeeded);
    void retryFailedEntries();
    void forgetSecrets(const QString& name);
    QString settingsSecret(const SourceConfig& record, const SecretField& field, bool ownsEntries) const;
    SourceConfig* firstNamed(const QString& name);

    QList<SourceConfig> sourceList;
    QString lastActiveName;
    bool restoredSettings = false;
    // The last write did not reach the file whole, which may now hold an older state.
    bool settingsBehind = false;

    CredentialStore* credentials;
    // Entries whose last write or removal failed, by key; retried by the timer until none is left.
    QHash<QString, UnsavedSecret> failedEntries;
    QTimer* retryTimer;
    int retriesUnanswered = 0;
    bool startupWaitDone = false;
    // Each load() reads the store anew; the answers of a round that start-up gave up on are dropped.
    int readRound = 0;
    int abandonedRound = -1;
    // Per entry key: the value the credential store was last asked to hold (empty: no entry).
    QHash<QString, QString> requestedSecrets;
    // Entry keys whose requested value the store has confirmed to hold.
    QSet<QString> storedKeys;
    // Entry keys still being read, with the value the settings gave for them meanwhile.
    QHash<QString, QString> unreadSecrets;
    // Per field, the values found in the clear in the settings. Such a value is written back as it
    // was until the store holds it, so that no failure of the store can lose it.
    QHash<QString, QSet<QString>> plainSecrets;
};
