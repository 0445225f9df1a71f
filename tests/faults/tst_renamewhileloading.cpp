#include "faulttesting.h"
#include "testmain.h"

#include <QFileInfo>
#include <QSettings>

using namespace FaultTesting;

namespace {

const QString playlistPath = QStringLiteral("/list.m3u");

// One category and one entry per section, named after the version and the section, so that every
// half of the catalog tells which answer filled it.
QByteArray accountAnswer(const QString& action, const QString& version)
{
    const Half half = halfOf(action);
    const QString name = version + QLatin1Char(' ') + half.section;
    QJsonObject record;
    if (half.categories) {
        record = { { QStringLiteral("category_id"), QStringLiteral("7") }, { QStringLiteral("category_name"), name },
            { QStringLiteral("parent_id"), 0 } };
    } else {
        record = { { QStringLiteral("name"), name }, { QStringLiteral("category_id"), QStringLiteral("7") },
            { half.section == QLatin1String("series") ? QStringLiteral("series_id") : QStringLiteral("stream_id"),
                7 } };
    }
    return QJsonDocument(QJsonArray { record }).toJson(QJsonDocument::Compact);
}

// The names a tab shows for each half of each section, in section order.
QStringList shownNames(const MainWindowTestAccess& access, const QStringList& keys)
{
    QStringList names;
    for (const QString& key : keys) {
        const CatalogCache::Section section = shownSection(access, key);
        for (const Category& category : section.categories)
            names << category.name;
        for (const MediaItem& item : section.items)
            names << item.name;
    }
    return names;
}

QStringList cachedNames(const QString& sourceName, const QStringList& keys)
{
    QStringList names;
    for (const QString& key : keys) {
        CatalogCache::Section section;
        if (!CatalogCache::load(sourceName, key, section))
            return { QStringLiteral("no section ") + key };
        for (const Category& category : section.categories)
            names << category.name;
        for (const MediaItem& item : section.items)
            names << item.name;
    }
    return names;
}

QStringList versionNames(const QString& version, bool account)
{
    if (!account)
        return { QStringLiteral("Group 0"), version + QStringLiteral(" 0") };
    QStringList names;
    for (const QString& key : accountSectionKeys())
        names << version + QLatin1Char(' ') + key << version + QLatin1Char(' ') + key;
    return names;
}

} // namespace

// A source renamed through "Edit Source..." while its catalog is still on its way. The rename
// reloads the source under its new name; the answers of the load under the old name come later
// and land nowhere: not in the tabs, not in the cache of either name.
class TestRenameWhileLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::wipe();
        script.begin();
    }

    void cleanup() { QVERIFY2(script.end(), "an expected dialog never opened"); }

    void lateAnswersOfTheOldNameLandNowhere_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("moved");
        QTest::newRow("playlist") << false << false;
        // The six outstanding requests hold every connection the client opens to one server, so
        // the reload goes out only once the old answers are in.
        QTest::newRow("account, old answers first") << true << false;
        QTest::newRow("account moved to another server, old answers last") << true << true;
    }

    void lateAnswersOfTheOldNameLandNowhere()
    {
        QFETCH(bool, account);
        QFETCH(bool, moved);
        LoopbackServer http;
        QVERIFY(http.listen());
        XtreamFixture xtream;
        XtreamFixture otherServer;
        QVERIFY(xtream.listen());
        QVERIFY(otherServer.listen());
        const QStringList keys = account ? accountSectionKeys() : QStringList { QStringLiteral("channel") };

        // The answers to the load under the old name wait behind a gate of their own; the reload
        // after the rename is answered at once.
        ResponseGate late;
        const auto serve = [&](XtreamFixture& server, const QString& version, bool held) {
            if (!account) {
                LoopbackServer::Response response;
                response.body = playlistText(version, 1);
                http.route(playlistPath, held ? late.hold(response) : response);
                return;
            }
            const QStringList actions = XtreamFixture::catalogActions();
            for (const QString& action : actions) {
                const LoopbackServer::Response response = LoopbackServer::json(accountAnswer(action, version));
                server.setResponse(action, held ? late.hold(response) : response);
            }
        };
        const auto requests = [&] { return account ? xtream.catalogRequestCount() : http.requestCount(playlistPath); };
        serve(xtream, QStringLiteral("Old"), true);
        storeSources({ account ? accountSource(QStringLiteral("Old"), xtream.baseUrl())
                               : playlistSource(QStringLiteral("Old"), http.baseUrl().toString() + playlistPath) },
            QStringLiteral("Old"));

        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int perLoad = account ? 6 : 1;
        QTRY_COMPARE(requests(), perLoad);
        QCOMPARE(access.pendingFetches(), perLoad);

        serve(moved ? otherServer : xtream, QStringLiteral("New"), false);
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            SourceDialogTestAccess(*dialog).rename(QStringLiteral("New"));
            if (moved)
                SourceDialogTestAccess(*dialog).setServer(otherServer.baseUrl().toString());
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Edit Source..."));
        QCOMPARE(access.activeSource().name, QStringLiteral("New"));
        QCOMPARE(access.pendingFetches(), 2 * perLoad);
        QVERIFY(access.coverShown());

        const bool queuedBehindOldLoad = account && !moved;
        if (queuedBehindOldLoad)
            late.open();
        QTRY_COMPARE(access.pendingFetches(), queuedBehindOldLoad ? 0 : perLoad);
        access.awaitCatalogCache();
        QCOMPARE(shownNames(access, keys), versionNames(QStringLiteral("New"), account));
        QCOMPARE(cachedNames(QStringLiteral("New"), keys), versionNames(QStringLiteral("New"), account));
        const QByteArray renamedCache = readFile(cacheFile(QStringLiteral("New")));

        late.open();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!access.coverShown());
        access.awaitCatalogCache();
        QCOMPARE(shownNames(access, keys), versionNames(QStringLiteral("New"), account));
        QCOMPARE(readFile(cacheFile(QStringLiteral("New"))), renamedCache);
        QVERIFY(!QFileInfo::exists(cacheFile(QStringLiteral("Old"))));

        QCOMPARE(access.sourceCombo()->count(), 1);
        QCOMPARE(access.sourceCombo()->itemText(0), QStringLiteral("New"));
        QCOMPARE(access.sourceManager()->sources().size(), 1);
        QCOMPARE(access.sourceManager()->sources().first().name, QStringLiteral("New"));
        QCOMPARE(QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value("lastActiveSource").toString(),
            QStringLiteral("New"));
        QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.join(QLatin1Char('\n'))));
    }

private:
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestRenameWhileLoading)
#include "tst_renamewhileloading.moc"
