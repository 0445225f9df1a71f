#include "sources/sourcemanager.h"

#include "core/webaddress.h"
#include "sources/settingsfile.h"

#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// How long start-up waits for the credential store to answer all its reads. A locked keyring shows
// a password prompt and keeps the reads waiting for the user, for as long as the user likes.
constexpr std::chrono::milliseconds startupReadLimit { 3000 };

const char* const sourcesKey = "sources";

// How long a secret that the credential store refused waits before the next attempt.
std::chrono::milliseconds secretRetryInterval { 30000 };

// No one configures more sources than this; a larger stored list is damage, not a list.
constexpr int maxStoredSources = 10000;

QString settingsOrganization()
{
    return QStringLiteral("Mirovo");
}

QString settingsApplication()
{
    return QStringLiteral("Player");
}

// How many entries of the array to read: its size, but no further than the last entry that exists,
// since a damaged size would otherwise make the reading go on for ever.
int readableEntries(QSettings& settings)
{
    settings.beginGroup(QLatin1String(sourcesKey));
    const int declaredSize = settings.value(QStringLiteral("size")).toInt();
    const QStringList groups = settings.childGroups();
    settings.endGroup();
    int last = 0;
    for (const QString& group : groups) {
        bool number = false;
        const int index = group.toInt(&number);
        if (number && index <= declaredSize)
            last = std::max(last, index);
    }
    const int count = std::min(last, maxStoredSources);
    if (count < declaredSize)
        std::fprintf(stderr, "Mirovo Player: the settings list %d sources; reading %d, ignoring the rest\n",
            declaredSize, count);
    return count;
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

const SourceManager::SecretField SourceManager::secretFields[] = {
    { "password", [](const SourceConfig& record) { return record.password; },
        [](SourceConfig& record, const QString& value) { record.password = value; } },
    { "subscriptionKey", [](const SourceConfig& record) { return record.subscriptionKey; },
        [](SourceConfig& record, const QString& value) { record.subscriptionKey = value; } },
    // The settings hold the address without its password, and the records the whole address.
    { "addressPassword", [](const SourceConfig& record) { return splitAddressPassword(record.url).secret; },
        [](SourceConfig& record, const QString& value) {
            record.url = joinAddressPassword(splitAddressPassword(record.url).address, value);
        } },
};

SourceManager::SourceManager(QObject* parent)
    : QObject(parent)
    , credentials(new CredentialStore(this))
    , retryTimer(new QTimer(this))
{
    retryTimer->setInterval(secretRetryInterval);
    connect(retryTimer, &QTimer::timeout, this, &SourceManager::retryFailedEntries);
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
    if (SettingsFile::restoreIfDamaged(settings.fileName()) && !restoredSettings) {
        restoredSettings = true;
        std::fprintf(stderr, "Mirovo Player: the settings file was cut or unreadable; the last good copy is back\n");
        // The object read the damaged file when it was made.
        settings.sync();
    }
    lastActiveName = settings.value(QStringLiteral("lastActiveSource")).toString();
    const int count = readableEntries(settings);
    settings.beginReadArray(QLatin1String(sourcesKey));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        SourceConfig record;
        record.type = static_cast<SourceType>(settings.value(QStringLiteral("type"), 0).toInt());
        record.name = settings.value(QStringLiteral("name")).toString();
        record.url = settings.value(QStringLiteral("url")).toString();
        record.username = settings.value(QStringLiteral("username")).toString();
        record.password = settings.value(QStringLiteral("password")).toString();
        record.liveExtension = settings.value(QStringLiteral("liveExtension"), QStringLiteral("m3u8")).toString();
        record.guideUrl = settings.value(QStringLiteral("guideUrl")).toString();
        record.guideShiftHours = settings.value(QStringLiteral("guideShiftHours"), 0.0).toDouble();
        record.subscriptionKey = settings.value(QStringLiteral("subscriptionKey")).toString();
        record.lastUpdated = settings.value(QStringLiteral("lastUpdated"), 0).toLongLong();
        // Older versions wrote no user agent: the default stands.
        record.userAgent = settings.value(QStringLiteral("userAgent")).toString();
        for (const SecretField& field : secretFields) {
            const QString value = field.value(record);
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
            unreadSecrets.insert(key, field.value(record));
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
    SourceConfig* record = firstNamed(name);
    switch (status) {
    case CredentialStore::ReadStatus::Found:
        if (record)
            field.put(*record, value);
        requestedSecrets.insert(key, value);
        storedKeys.insert(key);
        // The stored value wins; a stale copy in the clear goes at once.
        if (!settingsValue.isEmpty())
            persist();
        break;
    case CredentialStore::ReadStatus::NotFound:
        if (settingsValue.isEmpty()) {
            requestedSecrets.insert(key, QString());
            break;
        }
        // A value from the settings moves into the store now, not with some later change that a
        // failing load may never make; the settings drop it once the store has it.
        requestedSecrets.remove(key);
        if (record)
            syncSecret(*record, field);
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
        const bool addressInClear = !settingsSecret(record, secretFields[2], ownsEntries).isEmpty();
        settings.setValue(
            QStringLiteral("url"), addressInClear ? record.url : splitAddressPassword(record.url).address);
        settings.setValue(QStringLiteral("username"), record.username);
        settings.setValue(QStringLiteral("password"), settingsSecret(record, secretFields[0], ownsEntries));
        settings.setValue(QStringLiteral("liveExtension"), record.liveExtension);
        settings.setValue(QStringLiteral("guideUrl"), record.guideUrl);
        settings.setValue(QStringLiteral("guideShiftHours"), record.guideShiftHours);
        settings.setValue(QStringLiteral("subscriptionKey"), settingsSecret(record, secretFields[1], ownsEntries));
        settings.setValue(QStringLiteral("lastUpdated"), record.lastUpdated);
        settings.setValue(QStringLiteral("userAgent"), record.userAgent);
    }
    settings.endArray();
    // A failed write may have put an older file back: its last active name is older too.
    if (settingsBehind)
        settings.setValue(QStringLiteral("lastActiveSource"), lastActiveName);
    settingsBehind = !SettingsFile::commit(settings);
}

void SourceManager::syncSecret(const SourceConfig& record, const SecretField& field)
{
    const QString key = CredentialStore::entryKey(record.name, QLatin1String(field.key));
    const QString value = field.value(record);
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
    storeEntry(key, { record.name, QLatin1String(field.key) }, false);
}

// Asks the store to hold the value last requested for the entry: a write, or a removal when empty.
void SourceManager::storeEntry(const QString& key, const UnsavedSecret& entry, bool retry)
{
    const QString value = requestedSecrets.value(key);
    if (retry)
        ++retriesUnanswered;
    auto answered = [this, key, value, entry, retry](bool succeeded) {
        if (retry)
            --retriesUnanswered;
        entryStored(key, value, entry, succeeded);
    };
    if (value.isEmpty())
        credentials->remove(key, answered);
    else
        credentials->write(key, value, answered);
}

void SourceManager::entryStored(const QString& key, const QString& value, const UnsavedSecret& entry, bool succeeded)
{
    // A newer value is on its way; its own answer decides.
    if (requestedSecrets.value(key) != value)
        return;
    if (!succeeded) {
        failedEntries.insert(key, entry);
        if (!retryTimer->isActive())
            retryTimer->start();
        Q_EMIT unsavedSecretsChanged();
        return;
    }
    if (failedEntries.remove(key) > 0) {
        if (failedEntries.isEmpty())
            retryTimer->stop();
        Q_EMIT unsavedSecretsChanged();
    }
    if (value.isEmpty())
        return;
    storedKeys.insert(key);
    // The store holds it now, so the copy in the clear can go.
    if (plainSecrets.value(entry.field).contains(value))
        persist();
}

void SourceManager::retryFailedEntries()
{
    // A store that takes calls without answering them gets no second round on top of the first.
    if (retriesUnanswered > 0)
        return;
    const QHash<QString, UnsavedSecret> failed = failedEntries;
    for (auto it = failed.cbegin(); it != failed.cend(); ++it)
        storeEntry(it.key(), it.value(), true);
}

QList<SourceManager::UnsavedSecret> SourceManager::unsavedSecrets() const
{
    // A removal that failed loses nothing; only values wait to be saved.
    QList<UnsavedSecret> unsaved;
    for (auto it = failedEntries.cbegin(); it != failedEntries.cend(); ++it) {
        if (!requestedSecrets.value(it.key()).isEmpty())
            unsaved.append(it.value());
    }
    return unsaved;
}

void SourceManager::setSecretRetryInterval(std::chrono::milliseconds interval)
{
    secretRetryInterval = interval;
}

QString SourceManager::settingsSecret(const SourceConfig& record, const SecretField& field, bool ownsEntries) const
{
    QString value = field.value(record);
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
        storeEntry(key, { name, QLatin1String(field.key) }, false);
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
    if (settingsBehind) {
        persist();
        return;
    }
    QSettings settings(settingsOrganization(), settingsApplication());
    settings.setValue(QStringLiteral("lastActiveSource"), name);
    settingsBehind = !SettingsFile::commit(settings);
}

bool SourceManager::settingsRestored() const
{
    return restoredSettings;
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
