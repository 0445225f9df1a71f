#include "recordtext.h"
#include "sources/sourcemanager.h"
#include "sourcetesting.h"
#include "stderrcapture.h"
#include "testfiles.h"
#include "testmain.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

using RecordText::namesOf;
using SourceTesting::settingsText;
using SourceTesting::urlsOf;

// Set for the child processes that run without a working credential store.
const char* const childModeVariable = "MIROVO_TEST_SOURCES_CHILD";

bool inChildMode()
{
    return qEnvironmentVariableIsSet(childModeVariable);
}

// Every source name the tests use, so that each test starts with no entries in the keyring.
const QStringList usedNames = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Z"),
    QStringLiteral("Dup"), QStringLiteral("Only"), QStringLiteral("Panel"), QStringLiteral("News") };

struct StoredSecret {
    QKeychain::Error error = QKeychain::OtherError;
    QString value;
};

// Jobs are kept until they have finished: the backend still refers to a running job.
template <typename Job> bool runJob(Job& job)
{
    QSignalSpy finished(&job, &QKeychain::Job::finished);
    job.start();
    return finished.wait(20000);
}

// Reads an entry straight from the Secret Service, past the code under test. Jobs run one after
// the other, so this also waits for every job started before it.
StoredSecret storedSecret(const QString& key)
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Mirovo Player"));
    job.setAutoDelete(false);
    job.setKey(key);
    if (!runJob(job))
        return {};
    return { job.error(), job.textData() };
}

bool storeSecret(const QString& key, const QString& value)
{
    QKeychain::WritePasswordJob job(QStringLiteral("Mirovo Player"));
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    return runJob(job) && job.error() == QKeychain::NoError;
}

void deleteSecret(const QString& key)
{
    QKeychain::DeletePasswordJob job(QStringLiteral("Mirovo Player"));
    job.setAutoDelete(false);
    job.setKey(key);
    runJob(job);
}

// Settings as an earlier version or another run left them; `declaredSize` overrides the array size.
void writeRawSources(const QList<QVariantHash>& entries, int declaredSize = -1)
{
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    settings.beginWriteArray(QStringLiteral("sources"));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        for (auto it = entries.at(i).cbegin(); it != entries.at(i).cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.endArray();
    if (declaredSize >= 0)
        settings.setValue(QStringLiteral("sources/size"), declaredSize);
}

QVariant rawValue(int index, const QString& key)
{
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    return settings.value(QStringLiteral("sources/%1/%2").arg(index + 1).arg(key));
}

int rawSize()
{
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    return settings.value(QStringLiteral("sources/size"), -1).toInt();
}

QStringList rawEntryGroups()
{
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    settings.beginGroup(QStringLiteral("sources"));
    return settings.childGroups();
}

SourceConfig source(const QString& name, const QString& password = QString(), const QString& key = QString())
{
    SourceConfig config;
    config.type = key.isEmpty() ? SourceType::Xtream : SourceType::Strevia;
    config.name = name;
    config.url = QStringLiteral("http://127.0.0.1:8080/") + name;
    config.username = QStringLiteral("user-") + name;
    config.password = password;
    config.subscriptionKey = key;
    return config;
}

QVariant fieldOf(const SourceConfig& config, const QString& field)
{
    if (field == QLatin1String("type"))
        return static_cast<int>(config.type);
    if (field == QLatin1String("liveExtension"))
        return config.liveExtension;
    if (field == QLatin1String("lastUpdated"))
        return config.lastUpdated;
    if (field == QLatin1String("password"))
        return config.password;
    if (field == QLatin1String("userAgent"))
        return config.userAgent;
    if (field == QLatin1String("guideUrl"))
        return config.guideUrl;
    if (field == QLatin1String("guideShiftHours"))
        return config.guideShiftHours;
    return config.name;
}

// Runs one test function of this executable in a child process and reports its output on failure.
bool runChild(const QString& function, const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a hung child takes its bus and keyring daemons along when killed.
    child.setChildProcessModifier([] { ::setsid(); });
    child.start(program, arguments);
    const bool finished = child.waitForFinished(120000);
    if (!finished)
        ::kill(-static_cast<pid_t>(child.processId()), SIGKILL);
    const QByteArray output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("child %s failed:\n%s", qPrintable(function), output.constData());
        return false;
    }
    return true;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childModeVariable), QStringLiteral("1"));
    return environment;
}

} // namespace

class TestSourceManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void emptySettingsGiveNothing();
    void missingKeysTakeDefaults_data();
    void missingKeysTakeDefaults();
    void lastUpdatedKeepsSixtyFourBits();
    void userAgentSurvivesARestart_data();
    void userAgentSurvivesARestart();
    void settingsOfAnOlderVersionGainTheUserAgent();
    void saveSourceReplacesInPlaceOrAppends();
    void renameMovesSourceToEndWithItsSecrets();
    void duplicateNamesAffectOnlyTheFirst();
    void removeSourceRewritesTheArray();
    void persistLeavesNoLeftovers();
    void lastActiveNameIsWrittenOnlyWhenChanged();
    void aDamagedSizeReadsOnlyWhatExists_data();
    void aDamagedSizeReadsOnlyWhatExists();

    void plainSecretsMoveToTheCredentialStore();
    void storedSecretWinsOverPlainValue();
    void secretsSurviveARestart();
    void secretsAreWrittenOnlyWhenChanged();
    void removeSourceDeletesItsEntries();
    void anAddressKeepsItsPasswordInTheStore_data();
    void anAddressKeepsItsPasswordInTheStore();
    void laterLoadWaitsForNothingAndKeepsStoredSecrets();

    void withoutSecretService();
    void childWithoutSecretService();
    void withLockedKeyring();
    void childSeedsLockedKeyring();
    void childWithLockedKeyring();
};

void TestSourceManager::initTestCase()
{
    if (inChildMode())
        return;
    QVERIFY2(storeSecret(QStringLiteral("probe/password"), QStringLiteral("probe")),
        "needs a running Secret Service (run under scripts/testsession.sh)");
    deleteSecret(QStringLiteral("probe/password"));
}

void TestSourceManager::init()
{
    TestEnv::wipe();
    // A child's credential store fails or waits for a prompt; it has nothing to clean.
    if (inChildMode())
        return;
    for (const QString& name : usedNames) {
        deleteSecret(name + QStringLiteral("/password"));
        deleteSecret(name + QStringLiteral("/subscriptionKey"));
        deleteSecret(name + QStringLiteral("/addressPassword"));
    }
}

void TestSourceManager::emptySettingsGiveNothing()
{
    SourceManager manager(nullptr);
    QVERIFY(manager.sources().isEmpty());
    QVERIFY(manager.lastActiveSourceName().isEmpty());
}

void TestSourceManager::missingKeysTakeDefaults_data()
{
    QTest::addColumn<QVariantHash>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const QVariantHash named { { QStringLiteral("name"), QStringLiteral("A") } };
    QVariantHash emptyExtension = named;
    emptyExtension.insert(QStringLiteral("liveExtension"), QString());
    QVariantHash strangeType = named;
    strangeType.insert(QStringLiteral("type"), 7);
    QVariantHash plainPassword = named;
    plainPassword.insert(QStringLiteral("password"), QStringLiteral("from-settings"));

    QTest::newRow("no liveExtension") << named << "liveExtension" << QVariant(QStringLiteral("m3u8"));
    QTest::newRow("empty liveExtension") << emptyExtension << "liveExtension" << QVariant(QString());
    QTest::newRow("no lastUpdated") << named << "lastUpdated" << QVariant(qint64(0));
    QTest::newRow("no userAgent") << named << "userAgent" << QVariant(QString());
    QTest::newRow("no type") << named << "type" << QVariant(0);
    QTest::newRow("type out of range") << strangeType << "type" << QVariant(7);
    QTest::newRow("plain password") << plainPassword << "password" << QVariant(QStringLiteral("from-settings"));
    // Settings of versions without a guide.
    QTest::newRow("no guideUrl") << named << "guideUrl" << QVariant(QString());
    QTest::newRow("no guideShiftHours") << named << "guideShiftHours" << QVariant(0.0);
    QTest::newRow("no name") << QVariantHash { { QStringLiteral("url"), QStringLiteral("x") } } << "name"
                             << QVariant(QString());
}

void TestSourceManager::missingKeysTakeDefaults()
{
    QFETCH(QVariantHash, stored);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    writeRawSources({ stored });

    SourceManager manager(nullptr);
    QCOMPARE(manager.sources().size(), 1);
    QCOMPARE(fieldOf(manager.sources().first(), field), expected);
}

void TestSourceManager::lastUpdatedKeepsSixtyFourBits()
{
    const qint64 farFuture = (qint64(1) << 40) + 12345;
    SourceConfig config = source(QStringLiteral("A"));
    config.lastUpdated = farFuture;
    SourceManager(nullptr).saveSource(config);

    QCOMPARE(rawValue(0, QStringLiteral("lastUpdated")).toLongLong(), farFuture);
    QCOMPARE(SourceManager(nullptr).sources().first().lastUpdated, farFuture);
}

void TestSourceManager::userAgentSurvivesARestart_data()
{
    QTest::addColumn<QString>("userAgent");
    QTest::newRow("a browser's") << QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101");
    QTest::newRow("non-ASCII, quotes and a semicolon") << QStringLiteral("Größe/1.0 \"ä\"; über=1");
    QTest::newRow("none") << QString();
}

void TestSourceManager::userAgentSurvivesARestart()
{
    QFETCH(QString, userAgent);
    SourceConfig config = source(QStringLiteral("A"));
    config.userAgent = userAgent;
    SourceManager(nullptr).saveSource(config);

    QCOMPARE(rawValue(0, QStringLiteral("userAgent")).toString(), userAgent);
    QCOMPARE(SourceManager(nullptr).sources().first().userAgent, userAgent);
}

// Older versions wrote no user agent: their sources read with none and keep everything else.
void TestSourceManager::settingsOfAnOlderVersionGainTheUserAgent()
{
    QVERIFY(QDir().mkpath(QFileInfo(SourceTesting::settingsPath()).path()));
    QVERIFY(TestFiles::writeFile(
        SourceTesting::settingsPath(), TestEnv::readFixture(QStringLiteral("settings/player-before-user-agent.conf"))));
    {
        SourceManager manager(nullptr);
        const QList<SourceConfig> sources = manager.sources();
        QCOMPARE(namesOf(sources), (QStringList { QStringLiteral("Panel"), QStringLiteral("News") }));
        QCOMPARE(sources.at(0).userAgent, QString());
        QCOMPARE(sources.at(1).userAgent, QString());
        QCOMPARE(sources.at(0).username, QStringLiteral("viewer"));
        QCOMPARE(sources.at(0).lastUpdated, qint64(1700000000));
        SourceConfig changed = sources.at(1);
        changed.userAgent = QStringLiteral("Guarded/2.0");
        manager.saveSource(changed);
    }
    const QList<SourceConfig> reread = SourceManager(nullptr).sources();
    QCOMPARE(reread.at(0).userAgent, QString());
    QCOMPARE(reread.at(0).url, QStringLiteral("http://panel.example.invalid:8080"));
    QCOMPARE(reread.at(1).userAgent, QStringLiteral("Guarded/2.0"));
    QCOMPARE(reread.at(1).url, QStringLiteral("http://media.example.invalid/news.m3u"));
}

void TestSourceManager::saveSourceReplacesInPlaceOrAppends()
{
    SourceManager manager(nullptr);
    for (const QString& name : { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") })
        manager.saveSource(source(name));

    SourceConfig changed = source(QStringLiteral("B"));
    changed.url = QStringLiteral("http://127.0.0.1:9/changed");
    changed.liveExtension = QStringLiteral("ts");
    changed.guideUrl = QStringLiteral("http://127.0.0.1:9/a.xml.gz, http://127.0.0.1:9/b.xml");
    changed.guideShiftHours = -2.5;
    manager.saveSource(changed);
    const QStringList order { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
    QCOMPARE(namesOf(manager.sources()), order);
    QCOMPARE(manager.sources().at(1).url, changed.url);

    manager.saveSource(source(QStringLiteral("Z")));
    QCOMPARE(namesOf(manager.sources()), order + QStringList { QStringLiteral("Z") });

    // What a restart reads back is the list in memory.
    const QList<SourceConfig> reread = SourceManager(nullptr).sources();
    QCOMPARE(namesOf(reread), namesOf(manager.sources()));
    QCOMPARE(reread.at(1).liveExtension, QStringLiteral("ts"));
    QCOMPARE(reread.at(1).guideUrl, changed.guideUrl);
    QCOMPARE(reread.at(1).guideShiftHours, -2.5);
    QCOMPARE(rawValue(1, QStringLiteral("url")).toString(), changed.url);
    QCOMPARE(rawSize(), 4);
}

void TestSourceManager::renameMovesSourceToEndWithItsSecrets()
{
    {
        SourceManager manager(nullptr);
        manager.saveSource(source(QStringLiteral("A"), QStringLiteral("pw-a")));
        manager.saveSource(source(QStringLiteral("B")));
        QTRY_COMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("pw-a"));

        manager.removeSource(QStringLiteral("A"));
        SourceConfig renamed = source(QStringLiteral("Z"), QStringLiteral("pw-a"));
        manager.saveSource(renamed);
        QCOMPARE(namesOf(manager.sources()), (QStringList { QStringLiteral("B"), QStringLiteral("Z") }));
    }
    QCOMPARE(storedSecret(QStringLiteral("Z/password")).value, QStringLiteral("pw-a"));
    QCOMPARE(storedSecret(QStringLiteral("A/password")).error, QKeychain::EntryNotFound);

    const QList<SourceConfig> reread = SourceManager(nullptr).sources();
    QCOMPARE(namesOf(reread), (QStringList { QStringLiteral("B"), QStringLiteral("Z") }));
    QCOMPARE(reread.at(1).password, QStringLiteral("pw-a"));
}

void TestSourceManager::duplicateNamesAffectOnlyTheFirst()
{
    const auto entry = [](const QString& name, const QString& url) {
        return QVariantHash { { QStringLiteral("name"), name }, { QStringLiteral("url"), url } };
    };
    writeRawSources({ entry(QStringLiteral("Dup"), QStringLiteral("first")),
        entry(QStringLiteral("B"), QStringLiteral("b")), entry(QStringLiteral("Dup"), QStringLiteral("second")) });
    SourceManager manager(nullptr);

    SourceConfig replacement = source(QStringLiteral("Dup"));
    replacement.url = QStringLiteral("replaced");
    manager.saveSource(replacement);
    QCOMPARE(urlsOf(manager.sources()),
        (QStringList { QStringLiteral("replaced"), QStringLiteral("b"), QStringLiteral("second") }));

    manager.removeSource(QStringLiteral("Dup"));
    QCOMPARE(urlsOf(manager.sources()), (QStringList { QStringLiteral("b"), QStringLiteral("second") }));
    QCOMPARE(urlsOf(SourceManager(nullptr).sources()), urlsOf(manager.sources()));
}

void TestSourceManager::removeSourceRewritesTheArray()
{
    SourceManager manager(nullptr);
    manager.saveSource(source(QStringLiteral("Only")));

    // Another program's change to the stored entry shows that the array was written again.
    QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
        .setValue(QStringLiteral("sources/1/url"), QStringLiteral("changed outside"));
    manager.removeSource(QStringLiteral("nobody"));
    QCOMPARE(namesOf(manager.sources()), QStringList { QStringLiteral("Only") });
    QCOMPARE(rawValue(0, QStringLiteral("url")).toString(), source(QStringLiteral("Only")).url);

    manager.removeSource(QStringLiteral("Only"));
    QVERIFY(manager.sources().isEmpty());
    QCOMPARE(rawSize(), 0);
    QVERIFY(SourceManager(nullptr).sources().isEmpty());
}

void TestSourceManager::persistLeavesNoLeftovers()
{
    // An older version shrank the list without deleting the tail, passwords in the clear included.
    QList<QVariantHash> entries;
    for (const QString& name : { QStringLiteral("A"), QStringLiteral("gone-1"), QStringLiteral("gone-2") })
        entries << QVariantHash { { QStringLiteral("name"), name },
            { QStringLiteral("password"), QString(QStringLiteral("leftover-secret-") + name) } };
    writeRawSources(entries, 1);

    SourceManager manager(nullptr);
    QCOMPARE(namesOf(manager.sources()), QStringList { QStringLiteral("A") });
    manager.persist();
    QCOMPARE(rawEntryGroups(), QStringList { QStringLiteral("1") });
    QVERIFY(!settingsText().contains("gone-"));

    manager.saveSource(source(QStringLiteral("B")));
    manager.saveSource(source(QStringLiteral("C")));
    manager.removeSource(QStringLiteral("B"));
    manager.removeSource(QStringLiteral("C"));
    QCOMPARE(rawEntryGroups(), QStringList { QStringLiteral("1") });
    QCOMPARE(rawSize(), 1);
}

void TestSourceManager::lastActiveNameIsWrittenOnlyWhenChanged()
{
    SourceManager manager(nullptr);
    manager.saveSource(source(QStringLiteral("A")));
    manager.setLastActiveSourceName(QStringLiteral("A"));
    QCOMPARE(QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value(QStringLiteral("lastActiveSource")),
        QVariant(QStringLiteral("A")));

    // Changes made behind the store's back reveal which of its calls write.
    {
        QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
        settings.setValue(QStringLiteral("lastActiveSource"), QStringLiteral("outside"));
        settings.setValue(QStringLiteral("sources/1/url"), QStringLiteral("outside"));
    }
    manager.setLastActiveSourceName(QStringLiteral("A"));
    QCOMPARE(QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value(QStringLiteral("lastActiveSource")),
        QVariant(QStringLiteral("outside")));

    manager.setLastActiveSourceName(QStringLiteral("B"));
    QCOMPARE(manager.lastActiveSourceName(), QStringLiteral("B"));
    QCOMPARE(QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value(QStringLiteral("lastActiveSource")),
        QVariant(QStringLiteral("B")));
    QCOMPARE(rawValue(0, QStringLiteral("url")).toString(), QStringLiteral("outside"));
    QCOMPARE(SourceManager(nullptr).lastActiveSourceName(), QStringLiteral("B"));
}

void TestSourceManager::aDamagedSizeReadsOnlyWhatExists_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("declaredSize");
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("noted");
    QTest::newRow("size far beyond the entries") << 2 << 99999999 << 2 << true;
    QTest::newRow("more entries than any list holds") << 10002 << 10002 << 10000 << true;
    QTest::newRow("entries beyond the size") << 3 << 2 << 2 << false;
}

void TestSourceManager::aDamagedSizeReadsOnlyWhatExists()
{
    QFETCH(int, entries);
    QFETCH(int, declaredSize);
    QFETCH(int, read);
    QFETCH(bool, noted);
    // Nameless entries share the keyring's entries, so the start reads two of them, not thousands.
    QList<QVariantHash> stored;
    for (int i = 0; i < entries; ++i)
        stored << QVariantHash { { QStringLiteral("url"), QStringLiteral("u%1").arg(i) } };
    writeRawSources(stored, declaredSize);

    StderrCapture log;
    const QList<SourceConfig> sources = SourceManager(nullptr).sources();
    QCOMPARE(sources.size(), read);
    QCOMPARE(sources.last().url, QStringLiteral("u%1").arg(read - 1));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Mirovo Player: the settings list")).size(), noted ? 1 : 0);
}

void TestSourceManager::plainSecretsMoveToTheCredentialStore()
{
    writeRawSources({ QVariantHash { { QStringLiteral("type"), 2 }, { QStringLiteral("name"), QStringLiteral("A") },
        { QStringLiteral("password"), QStringLiteral("old-password") },
        { QStringLiteral("subscriptionKey"), QStringLiteral("old-key") } } });
    {
        // Nothing but the start: a load that fails after it changes nothing in the store.
        SourceManager manager(nullptr);
        QCOMPARE(manager.sources().first().password, QStringLiteral("old-password"));
        QCOMPARE(manager.sources().first().subscriptionKey, QStringLiteral("old-key"));

        // Until the store has confirmed its copy, the one in the settings is the only one.
        QCOMPARE(rawValue(0, QStringLiteral("password")).toString(), QStringLiteral("old-password"));
        QTRY_COMPARE(rawValue(0, QStringLiteral("password")).toString(), QString());
        QTRY_COMPARE(rawValue(0, QStringLiteral("subscriptionKey")).toString(), QString());
        QVERIFY(rawValue(0, QStringLiteral("password")).isValid());
    }
    QVERIFY(!settingsText().contains("old-"));
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("old-password"));
    QCOMPARE(storedSecret(QStringLiteral("A/subscriptionKey")).value, QStringLiteral("old-key"));

    const SourceConfig reread = SourceManager(nullptr).sources().first();
    QCOMPARE(reread.password, QStringLiteral("old-password"));
    QCOMPARE(reread.subscriptionKey, QStringLiteral("old-key"));
}

void TestSourceManager::storedSecretWinsOverPlainValue()
{
    QVERIFY(storeSecret(QStringLiteral("A/password"), QStringLiteral("stored")));
    writeRawSources({ QVariantHash {
        { QStringLiteral("name"), QStringLiteral("A") }, { QStringLiteral("password"), QStringLiteral("stale") } } });

    SourceManager manager(nullptr);
    QCOMPARE(manager.sources().first().password, QStringLiteral("stored"));
    QCOMPARE(rawValue(0, QStringLiteral("password")).toString(), QString());
    QVERIFY(!settingsText().contains("stale"));
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("stored"));
}

void TestSourceManager::secretsSurviveARestart()
{
    {
        SourceManager manager(nullptr);
        manager.saveSource(source(QStringLiteral("A"), QStringLiteral("pw-a")));
        manager.saveSource(source(QStringLiteral("B"), QString(), QStringLiteral("key-b")));
    }
    // The writes went out before the store was gone; the settings never saw the values.
    QCOMPARE(storedSecret(QStringLiteral("B/subscriptionKey")).value, QStringLiteral("key-b"));
    QVERIFY(!settingsText().contains("pw-a"));
    QVERIFY(!settingsText().contains("key-b"));
    QCOMPARE(rawValue(0, QStringLiteral("password")), QVariant(QString()));

    const QList<SourceConfig> reread = SourceManager(nullptr).sources();
    QCOMPARE(reread.at(0).password, QStringLiteral("pw-a"));
    QCOMPARE(reread.at(1).subscriptionKey, QStringLiteral("key-b"));
}

void TestSourceManager::secretsAreWrittenOnlyWhenChanged()
{
    SourceManager manager(nullptr);
    SourceConfig config = source(QStringLiteral("A"), QStringLiteral("pw-a"));
    manager.saveSource(config);
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("pw-a"));

    // A write of the unchanged secret would replace this value.
    QVERIFY(storeSecret(QStringLiteral("A/password"), QStringLiteral("changed outside")));
    config.lastUpdated = 1700000000;
    manager.saveSource(config);
    manager.persist();
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("changed outside"));

    config.password = QStringLiteral("pw-new");
    manager.saveSource(config);
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("pw-new"));

    config.password.clear();
    manager.saveSource(config);
    QCOMPARE(storedSecret(QStringLiteral("A/password")).error, QKeychain::EntryNotFound);
}

void TestSourceManager::removeSourceDeletesItsEntries()
{
    SourceManager manager(nullptr);
    SourceConfig config = source(QStringLiteral("A"), QStringLiteral("pw-a"), QStringLiteral("key-a"));
    manager.saveSource(config);
    manager.saveSource(source(QStringLiteral("B"), QStringLiteral("pw-b")));
    QCOMPARE(storedSecret(QStringLiteral("A/subscriptionKey")).value, QStringLiteral("key-a"));

    manager.removeSource(QStringLiteral("A"));
    QCOMPARE(storedSecret(QStringLiteral("A/password")).error, QKeychain::EntryNotFound);
    QCOMPARE(storedSecret(QStringLiteral("A/subscriptionKey")).error, QKeychain::EntryNotFound);
    QCOMPARE(storedSecret(QStringLiteral("B/password")).value, QStringLiteral("pw-b"));
}

void TestSourceManager::anAddressKeepsItsPasswordInTheStore_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("olderVersion");
    const QString panel
        = QStringLiteral("http://127.0.0.1:8080/get.php?username=viewer&password=p%40ss-1&type=m3u_plus");
    const QString panelStored = QStringLiteral("http://127.0.0.1:8080/get.php?username=viewer&password=&type=m3u_plus");
    const QString userInfo = QStringLiteral("https://viewer:p%40ss-1@127.0.0.1/list.m3u");
    const QString userInfoStored = QStringLiteral("https://viewer:@127.0.0.1/list.m3u");
    for (const bool older : { false, true }) {
        const char* const written = older ? "written by an older version" : "saved now";
        QTest::addRow("panel link, %s", written) << panel << panelStored << "p%40ss-1" << older;
        QTest::addRow("user info, %s", written) << userInfo << userInfoStored << "p%40ss-1" << older;
    }
}

void TestSourceManager::anAddressKeepsItsPasswordInTheStore()
{
    QFETCH(QString, address);
    QFETCH(QString, stored);
    QFETCH(QString, secret);
    QFETCH(bool, olderVersion);
    if (olderVersion) {
        writeRawSources({ QVariantHash { { QStringLiteral("name"), QStringLiteral("A") },
            { QStringLiteral("url"), address }, { QStringLiteral("password"), QString() } } });
    }
    {
        SourceManager manager(nullptr);
        if (!olderVersion) {
            SourceConfig playlist;
            playlist.name = QStringLiteral("A");
            playlist.url = address;
            manager.saveSource(playlist);
        }
        QCOMPARE(manager.sources().first().url, address);
        QTRY_COMPARE(rawValue(0, QStringLiteral("url")).toString(), stored);
    }
    QVERIFY(!settingsText().contains("ss-1"));
    QCOMPARE(storedSecret(QStringLiteral("A/addressPassword")).value, secret);
    QCOMPARE(storedSecret(QStringLiteral("A/password")).error, QKeychain::EntryNotFound);

    // The next start puts the address together again, as loading and the edit dialog need it.
    QCOMPARE(SourceManager(nullptr).sources().first().url, address);
}

void TestSourceManager::laterLoadWaitsForNothingAndKeepsStoredSecrets()
{
    SourceManager manager(nullptr);
    manager.saveSource(source(QStringLiteral("A"), QStringLiteral("pw-a")));
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("pw-a"));

    manager.load();
    // The answer is still on its way; a write now must not take the empty value for a new one.
    QCOMPARE(manager.sources().first().password, QString());
    SourceConfig stamped = manager.sources().first();
    stamped.lastUpdated = 1700000000;
    manager.saveSource(stamped);
    QTRY_COMPARE(manager.sources().first().password, QStringLiteral("pw-a"));
    QCOMPARE(manager.sources().first().lastUpdated, qint64(1700000000));
    QCOMPARE(storedSecret(QStringLiteral("A/password")).value, QStringLiteral("pw-a"));
}

void TestSourceManager::withoutSecretService()
{
    if (inChildMode())
        QSKIP("runs in the parent process");
    QProcessEnvironment environment = childEnvironment();
    const QString noBus = QDir(TestEnv::root()).filePath(QStringLiteral("no-bus-here"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + noBus);
    QVERIFY(runChild(QStringLiteral("childWithoutSecretService"), QCoreApplication::applicationFilePath(),
        { QStringLiteral("childWithoutSecretService") }, environment));
}

void TestSourceManager::childWithoutSecretService()
{
    if (!inChildMode())
        QSKIP("runs in a child process without a session bus");
    writeRawSources({ QVariantHash { { QStringLiteral("name"), QStringLiteral("A") },
        { QStringLiteral("password"), QStringLiteral("plain-old") } } });
    {
        SourceManager manager(nullptr);
        QCOMPARE(manager.sources().first().password, QStringLiteral("plain-old"));

        manager.saveSource(source(QStringLiteral("B"), QStringLiteral("typed-secret"), QStringLiteral("typed-key")));
        SourceConfig stamped = manager.sources().first();
        stamped.lastUpdated = 1700000000;
        manager.saveSource(stamped);
        // A rename carries the plain value along instead of dropping it.
        manager.removeSource(QStringLiteral("A"));
        stamped.name = QStringLiteral("Z");
        manager.saveSource(stamped);

        QCOMPARE(storedSecret(QStringLiteral("Z/password")).error, QKeychain::OtherError);
        QCOMPARE(manager.sources().first().password, QStringLiteral("typed-secret"));
        QCOMPARE(namesOf(manager.sources()), (QStringList { QStringLiteral("B"), QStringLiteral("Z") }));
    }
    const QByteArray text = settingsText();
    QVERIFY(!text.contains("typed-"));
    QCOMPARE(rawValue(1, QStringLiteral("password")).toString(), QStringLiteral("plain-old"));

    // Secrets typed in this run lived in memory only; the old plain value is still there.
    const QList<SourceConfig> reread = SourceManager(nullptr).sources();
    QCOMPARE(reread.at(0).password, QString());
    QCOMPARE(reread.at(1).password, QStringLiteral("plain-old"));
}

void TestSourceManager::withLockedKeyring()
{
    if (inChildMode())
        QSKIP("runs in the parent process");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("a locked keyring only prompts (and waits) with a display");
    // A keyring of its own, filled while unlocked and then reopened locked by a fresh daemon.
    QTemporaryDir session(QDir(TestEnv::root()).filePath(QStringLiteral("session-XXXXXX")));
    QDir(session.path()).mkpath(QStringLiteral("data"));
    QDir(session.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(session.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), session.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.filePath(QStringLiteral("runtime")));
    const QString script
        = QStringLiteral("set -e\n"
                         "echo mirovo-locked | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
                         "\"$0\" childSeedsLockedKeyring\n"
                         "gnome-keyring-daemon --replace --daemonize --components=secrets >/dev/null\n"
                         "exec \"$0\" childWithLockedKeyring\n");
    QVERIFY(runChild(QStringLiteral("childWithLockedKeyring"), QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
            QCoreApplication::applicationFilePath() },
        environment));
}

void TestSourceManager::childSeedsLockedKeyring()
{
    if (!inChildMode())
        QSKIP("runs in a child process with a keyring of its own");
    QVERIFY(storeSecret(QStringLiteral("A/password"), QStringLiteral("locked-away")));
}

void TestSourceManager::childWithLockedKeyring()
{
    if (!inChildMode())
        QSKIP("runs in a child process with a keyring of its own");
    writeRawSources({ QVariantHash { { QStringLiteral("name"), QStringLiteral("A") },
        { QStringLiteral("password"), QStringLiteral("plain-old") } } });

    // The read waits for a prompt nobody answers; start-up goes on with what the settings hold.
    SourceManager manager(nullptr);
    QCOMPARE(manager.sources().first().password, QStringLiteral("plain-old"));

    SourceConfig stamped = manager.sources().first();
    stamped.lastUpdated = 1700000000;
    manager.saveSource(stamped);
    manager.saveSource(source(QStringLiteral("B"), QStringLiteral("typed-secret")));
    QCOMPARE(rawValue(0, QStringLiteral("password")).toString(), QStringLiteral("plain-old"));
    QVERIFY(!settingsText().contains("typed-secret"));
}

MIROVO_TEST_CORE_MAIN(TestSourceManager)
#include "tst_sourcemanager.moc"
