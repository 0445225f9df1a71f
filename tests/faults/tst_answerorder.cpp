#include "faulttesting.h"
#include "testmain.h"

#include <algorithm>

using namespace FaultTesting;

namespace {

CatalogCache::Section withoutHalf(CatalogCache::Section section, bool categories)
{
    if (categories)
        section.categories.clear();
    else
        section.items.clear();
    return section;
}

} // namespace

// An account whose six catalog answers come back last first, one of them failed. Every answer
// lands in its own half of its section in the tab, whatever came before it; the cache takes each
// section whose two answers both succeeded, and marks the other one as failed.
class TestAnswerOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::wipe(); }

    void reverseOrderWithOneFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("httpError");
        const QStringList actions = XtreamFixture::catalogActions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const bool httpError = i % 2 == 0;
            const QString row = actions[i] + (httpError ? QStringLiteral(": HTTP 500") : QStringLiteral(": not JSON"));
            QTest::newRow(qPrintable(row)) << actions[i] << httpError;
        }
    }

    void reverseOrderWithOneFailure()
    {
        QFETCH(QString, failing);
        QFETCH(bool, httpError);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());

        // The catalog as a load with every answer good and in order shows it.
        QHash<QString, CatalogCache::Section> whole;
        {
            storeSources({ accountSource(QStringLiteral("Reference"), xtream.baseUrl()) }, QStringLiteral("Reference"));
            MainWindow window;
            MainWindowTestAccess access(window);
            QTRY_COMPARE(access.pendingFetches(), 0);
            for (const QString& key : accountSectionKeys()) {
                whole.insert(key, shownSection(access, key));
                QVERIFY(!whole[key].categories.isEmpty());
                QVERIFY(!whole[key].items.isEmpty());
            }
        }
        TestEnv::wipe();

        xtream.setResponse(failing,
            httpError ? LoopbackServer::html("<h1>Internal Server Error</h1>", 500)
                      : LoopbackServer::html("<html><body>Maintenance</body></html>"));
        xtream.holdCatalog();
        xtream.clearRequests();
        storeSources(
            { accountSource(QStringLiteral("Reversed Panel"), xtream.baseUrl()) }, QStringLiteral("Reversed Panel"));
        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(xtream.catalogRequestCount(), 6);

        QStringList lastFirst = XtreamFixture::catalogActions();
        std::reverse(lastFirst.begin(), lastFirst.end());
        for (const QString& action : std::as_const(lastFirst)) {
            QVERIFY2(access.coverShown(), qPrintable(action));
            const int pending = access.pendingFetches();
            xtream.release(action);
            QTRY_COMPARE(access.pendingFetches(), pending - 1);
        }
        QVERIFY(!access.coverShown());
        access.awaitCatalogCache();

        const Half failed = halfOf(failing);
        for (const QString& key : accountSectionKeys()) {
            const CatalogCache::Section expected
                = key == failed.section ? withoutHalf(whole[key], failed.categories) : whole[key];
            const CatalogCache::Section shown = shownSection(access, key);
            QCOMPARE(described(shown.categories), described(expected.categories));
            QCOMPARE(described(shown.items), described(expected.items));
            CatalogCache::Section cached;
            const bool isCached = CatalogCache::load(QStringLiteral("Reversed Panel"), key, cached);
            QCOMPARE(isCached, key != failed.section);
            if (isCached) {
                QCOMPARE(described(cached.categories), described(expected.categories));
                QCOMPARE(described(cached.items), described(expected.items));
            }
        }
        QCOMPARE(CatalogCache::failedSections(QStringLiteral("Reversed Panel")), QStringList { failed.section });
        // A failed catalog request is only traced, never shown in a box.
        QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.join(QLatin1Char('\n'))));
    }
};

MIROVO_TEST_GUI_MAIN(TestAnswerOrder)
#include "tst_answerorder.moc"
