#include "keyringtesting.h"
#include "sources/credentialstore.h"
#include "testmain.h"

#include <qt6keychain/keychain.h>

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

struct ReadAnswer {
    CredentialStore::ReadStatus status;
    QString value;
};

// Reads past the wrapper, so that the entry naming is checked as the Secret Service sees it.
using KeyringTesting::storedValue;

std::optional<ReadAnswer> readThrough(CredentialStore& store, const QString& key)
{
    std::optional<ReadAnswer> answer;
    store.read(key, [&answer](CredentialStore::ReadStatus status, const QString& value) {
        answer = ReadAnswer { status, value };
    });
    return store.waitForReads(20s) ? answer : std::nullopt;
}

std::optional<bool> outcomeOf(const std::function<void(CredentialStore::WriteHandler)>& start)
{
    std::optional<bool> outcome;
    start([&outcome](bool succeeded) { outcome = succeeded; });
    if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 20000))
        return std::nullopt;
    return outcome;
}

} // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesRoundTripUnderTheirNames();
    void handlersNeverOutliveTheStore();
};

void TestCredentialStore::entriesRoundTripUnderTheirNames()
{
    CredentialStore store(nullptr);
    const QString key = CredentialStore::entryKey(QStringLiteral("My TV"), QStringLiteral("password"));
    QCOMPARE(key, QStringLiteral("My TV/password"));

    QCOMPARE(outcomeOf([&](auto done) { store.write(key, QStringLiteral("s3cret ünïcode"), done); }), true);
    QCOMPARE(storedValue(key), QStringLiteral("s3cret ünïcode"));
    const auto found = readThrough(store, key);
    QVERIFY(found);
    QCOMPARE(found->status, CredentialStore::ReadStatus::Found);
    QCOMPARE(found->value, QStringLiteral("s3cret ünïcode"));

    QCOMPARE(outcomeOf([&](auto done) { store.remove(key, done); }), true);
    const auto gone = readThrough(store, key);
    QVERIFY(gone);
    QCOMPARE(gone->status, CredentialStore::ReadStatus::NotFound);
    // Removing what is not there is no failure: a removed source may never have had a secret.
    QCOMPARE(outcomeOf([&](auto done) { store.remove(key, done); }), true);
}

void TestCredentialStore::handlersNeverOutliveTheStore()
{
    const QString key = CredentialStore::entryKey(QStringLiteral("Short-lived"), QStringLiteral("password"));
    int calls = 0;
    {
        CredentialStore store(nullptr);
        store.write(key, QStringLiteral("written anyway"), [&calls](bool) { ++calls; });
        store.read(key, [&calls](CredentialStore::ReadStatus, const QString&) { ++calls; });
        // Nothing is answered from inside the starting calls.
        QCOMPARE(calls, 0);
    }
    // The jobs run to their end without their handlers; the write still lands.
    QCOMPARE(storedValue(key), QStringLiteral("written anyway"));
    QCOMPARE(calls, 0);

    CredentialStore store(nullptr);
    QCOMPARE(outcomeOf([&](auto done) { store.remove(key, done); }), true);
}

MIROVO_TEST_CORE_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
