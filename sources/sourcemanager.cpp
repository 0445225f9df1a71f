#include "sources/sourcemanager.h"

#include <QSettings>

#include <algorithm>
#include <chrono>

namespace {

// How long start-up waits for the credential store to answer all its reads. A locked keyring shows
// a password prompt and keeps the reads waiting for the user, for as long as the user likes.
constexpr std::chrono::milliseconds startupReadLimit { 3000 };

const char* const sourcesKey = "sources";

QString settingsOrganization()
{
    return QStringLiteral("Mirovo");
}

QString settingsApplication()
{
    return QStringLiteral("Player");
}

// Two records may share a name; only the first of them owns the credential store's entries.
bool claimEntries(QSet<QString>& claimedNames, const QString& name)
{
    if (claimedNames.contains(name))
        return false;
    claimedNames.insert(name);
    return true;
}

} // namespace

SourceManager::SourceManager(QObject* parent)
    : QObject(parent)
    , credentials(new CredentialStore(this))
{
    load();
}

void SourceManager::load()
{
    ++readRound;
    readSettings();
    requestStoredSecrets();
    // Only start-up waits; a later load takes the answers as they arrive.
    if (startupWaitDone)
        return;
    startupWaitDone = true;
    // Answers after the limit are dropped and their entries stay unknown for this run: by then the
    // window holds copies of the records as they were, and saving such a copy must not count as a
    // change of the secret.
    if (!credentials->waitForReads(startupReadLimit))
        abandonedRound = readRound;
}

void SourceManager::readSettings()
{
    sourceList.clear();
    QSettings settings(settingsOrganization(), settingsApplication());
    lastActiveName = settings.value(QStringLiteral("lastActiveSource")).toString();
    const int count = settings.beginReadArray(QLatin1String(sourcesKey));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        SourceConfig record;
        record.type = static_cast<SourceType>(settings.value(QStringLiteral("type"), 0).toInt());
        record.name = settings.value(QStringLiteral("name")).toString();
        record.url = settings.value(QStringLiteral("url")).toString();
        record.username = settings.value(QStringLiteral("username")).toString();
        record.password = settings.value(QStringLiteral("password")).toString();
        record.liveExtension = settings.value(QStringLiteral("liveExtension"), QStringLiteral("m3u8")).toString();
        record.subscriptionKey = settings.value(QStringLiteral("subscriptionKey")).toString();
        record.lastUpdated = settings.value(QStringLiteral("lastUpdated"), 0).toLongLong();
        for (const SecretField& field : secretFields) {
            const QString& value = record.*field.member;
            if (!value.isEmpty())
                plainSecrets[QLatin1String(field.key)].insert(value);
        }
        sourceList.append(record);
    }
    settings.endArray();
}

void SourceManager::requestStoredSecrets()
{
    unreadSecrets.clear();
    QSet<QString> claimedNames;
    for (const SourceConfig& record : std::as_const(sourceList)) {
        // A later record of the same name keeps what the settings hold for it.
        if (!claimEntries(claimedNames, record.name))
            continue;
        for (const SecretField& field : secretFields) {
            const QString key = CredentialStore::entryKey(record.name, QLatin1String(field.key));
            unreadSecrets.insert(key, record.*field.member);
            credentials->read(key,
                [this, round = readRound, name = record.name, fieldPtr = &field](
                    CredentialStore::ReadStatus status, const QString& value) {
                    if (round != abandonedRound)
                        takeStoredSecret(name, *fieldPtr, status, value);
                });
        }
    }
}

void SourceManager::takeStoredSecret(
    const QString& name, const SecretField& field, CredentialStore::ReadStatus status, const QString& value)
{
    const QString key = CredentialStore::entryKey(name, QLatin1String(field.key));
    // Gone means the user has set this secret since, or removed the source.
    if (!unreadSecrets.contains(key))
        return;
    const QString settingsValue = unreadSecrets.take(key);
    storedKeys.remove(key);
    switch (status) {
    case CredentialStore::ReadStatus::Found:
        if (SourceConfig* record = firstNamed(name))
            record->*field.member = value;
        requestedSecrets.insert(key, value);
        storedKeys.insert(key);
        break;
    case CredentialStore::ReadStatus::NotFound:
        // A value from the settings moves into the store with the next persist().
        if (settingsValue.isEmpty())
            requestedSecrets.insert(key, QString());
        else
            requestedSecrets.remove(key);
        break;
    case CredentialStore::ReadStatus::Failed:
        // Nothing is known of the entry: leave it alone until the user changes the secret.
        requestedSecrets.insert(key, settingsValue);
        break;
    }
}

void SourceManager::persist()
{
    QSettings settings(settingsOrganization(), settingsApplication());
    // Entries of a longer earlier list would stay behind otherwise, holding removed sources and the
    // secrets that older versions kept in the clear.
    settings.remove(QLatin1String(sourcesKey));
    settings.beginWriteArray(QLatin1String(sourcesKey));
    QSet<QString> claimedNames;
    for (qsizetype i = 0; i < sourceList.size(); ++i) {
        const SourceConfig& record = sourceList.at(i);
        const bool ownsEntries = claimEntries(claimedNames, record.name);
        if (ownsEntries) {
            for (const SecretField& field : secretFields)
                syncSecret(record, field);
        }
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("type"), static_cast<int>(record.type));
        settings.setValue(QStringLiteral("name"), record.name);
        settings.setValue(QStringLiteral("url"), record.url);
        settings.setValue(QStringLiteral("username"), record.username);
        settings.setValue(QStringLiteral("password"), settingsSecret(record, secretFields[0], ownsEntries));
        settings.setValue(QStringLiteral("liveExtension"), record.liveExtension);
        settings.setValue(QStringLiteral("subscriptionKey"), settingsSecret(record, secretFields[1], ownsEntries));
        settings.setValue(QStringLiteral("lastUpdated"), record.lastUpdated);
    }
    settings.endArray();
}

void SourceManager::syncSecret(const SourceConfig& record, const SecretField& field)
{
    const QString key = CredentialStore::entryKey(record.name, QLatin1String(field.key));
    const QString& value = record.*field.member;
    if (const auto unread = unreadSecrets.constFind(key); unread != unreadSecrets.cend()) {
        // What the store holds is not known yet: only a secret the user has changed goes out.
        if (*unread == value)
            return;
        unreadSecrets.erase(unread);
    }
    if (const auto requested = requestedSecrets.constFind(key);
        requested != requestedSecrets.cend() && *requested == value)
        return;
    requestedSecrets.insert(key, value);
    storedKeys.remove(key);
    if (value.isEmpty()) {
        credentials->remove(key, {});
        return;
    }
    credentials->write(key, value, [this, key, value, fieldPtr = &field](bool succeeded) {
        if (succeeded)
            secretWritten(key, value, *fieldPtr);
    });
}

void SourceManager::secretWritten(const QString& key, const QString& value, const SecretField& field)
{
    // A newer value is on its way; its own answer decides.
    if (requestedSecrets.value(key) != value)
        return;
    storedKeys.insert(key);
    // The store holds it now, so the copy in the clear can go.
    if (plainSecrets.value(QLatin1String(field.key)).contains(value))
        persist();
}

QString SourceManager::settingsSecret(const SourceConfig& record, const SecretField& field, bool ownsEntries) const
{
    const QString& value = record.*field.member;
    if (value.isEmpty() || !plainSecrets.value(QLatin1String(field.key)).contains(value))
        return QString();
    const QString key = CredentialStore::entryKey(record.name, QLatin1String(field.key));
    if (ownsEntries && storedKeys.contains(key) && requestedSecrets.value(key) == value)
        return QString();
    return value;
}

void SourceManager::forgetSecrets(const QString& name)
{
    for (const SecretField& field : secretFields) {
        const QString key = CredentialStore::entryKey(name, QLatin1String(field.key));
        unreadSecrets.remove(key);
        storedKeys.remove(key);
        requestedSecrets.insert(key, QString());
        credentials->remove(key, {});
    }
}

SourceConfig* SourceManager::firstNamed(const QString& name)
{
    const auto found = std::find_if(
        sourceList.begin(), sourceList.end(), [&name](const SourceConfig& record) { return record.name == name; });
    return found == sourceList.end() ? nullptr : &*found;
}

QList<SourceConfig> SourceManager::sources() const
{
    return sourceList;
}

QString SourceManager::lastActiveSourceName() const
{
    return lastActiveName;
}

void SourceManager::setLastActiveSourceName(const QString& name)
{
    if (name == lastActiveName)
        return;
    lastActiveName = name;
    QSettings settings(settingsOrganization(), settingsApplication());
    settings.setValue(QStringLiteral("lastActiveSource"), name);
}

void SourceManager::saveSource(const SourceConfig& config)
{
    if (SourceConfig* record = firstNamed(config.name))
        *record = config;
    else
        sourceList.append(config);
    persist();
}

void SourceManager::removeSource(const QString& name)
{
    if (SourceConfig* record = firstNamed(name)) {
        sourceList.erase(sourceList.begin() + (record - sourceList.data()));
        forgetSecrets(name);
    }
    persist();
}
