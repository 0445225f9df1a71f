#include "faulttesting.h"
#include "providers/boundedreply.h"
#include "testmain.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>

using namespace FaultTesting;

namespace {

constexpr qint64 sentBeforeStall = 50 * 1024 * 1024;
constexpr qint64 chunkBytes = 1024 * 1024;

// A well-formed playlist somewhat larger than what is sent before the stall, so that a late end
// would still parse into channels.
QByteArray stalledPlaylist()
{
    const QByteArray entry = "#EXTINF:-1 group-title=\"Stalled\",Stalled channel\nhttp://127.0.0.1:9/stalled.ts\n";
    return "#EXTM3U\n" + entry.repeated(int((sentBeforeStall + 4 * chunkBytes) / entry.size()));
}

// Sends the playlist in chunks up to the stall and the rest only once the gate opens, then ends it
// by closing the connection.
LoopbackServer::Response lateWholePlaylist(const QByteArray& body, const std::shared_ptr<bool>& gateOpen)
{
    LoopbackServer::Response response;
    response.sendContentLength = false;
    response.streamIntervalMs = 5;
    auto sent = std::make_shared<qint64>(0);
    response.stream = [body, gateOpen, sent](QTcpSocket* socket) {
        if (*sent < sentBeforeStall) {
            *sent += socket->write(body.mid(*sent, qMin(chunkBytes, sentBeforeStall - *sent)));
            return true;
        }
        if (!*gateOpen)
            return true;
        socket->write(body.mid(*sent));
        return false;
    };
    return response;
}

} // namespace

// A playlist server that sends 50 MB and then goes silent with the connection open. The window
// keeps serving its event loop, the cover stays while the download is outstanding, another source
// can be chosen and shows its channels, and whatever the stalled download does later changes
// neither the tab nor the cache. A download that never goes on is ended by the transfer timeout,
// here at its real length.
class TestStalledPlaylist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::wipe(); }

    void aStalledDownloadChangesNothingLater_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("it never goes on") << "never";
        QTest::newRow("the connection drops later") << "drop";
        QTest::newRow("the whole playlist arrives later") << "late";
    }

    void aStalledDownloadChangesNothingLater()
    {
        QFETCH(QString, ending);
        LoopbackServer http;
        QVERIFY(http.listen());
        const QByteArray body = stalledPlaylist();
        auto gateOpen = std::make_shared<bool>(false);
        LoopbackServer::Response stalled;
        if (ending == QLatin1String("late")) {
            stalled = lateWholePlaylist(body, gateOpen);
        } else {
            stalled.body = body;
            stalled.stallAfterBytes = sentBeforeStall;
        }
        http.route(QStringLiteral("/stalled.m3u"), stalled);
        LoopbackServer::Response quick;
        quick.body = playlistText(QStringLiteral("Quick"), 3);
        http.route(QStringLiteral("/quick.m3u"), quick);
        storeSources({ playlistSource(QStringLiteral("Slow"), http.baseUrl().toString() + "/stalled.m3u"),
                         playlistSource(QStringLiteral("Quick"), http.baseUrl().toString() + "/quick.m3u") },
            QStringLiteral("Slow"));
        MessageBoxWatch boxes;

        // What has arrived, read by the window or not (the reply's progress signal is throttled and
        // may never report the last bytes).
        QPointer<QNetworkReply> download;
        const auto received = [&download] { return download ? BoundedReply::bodyBytesArrived(download) : qint64(0); };
        int ticks = 0;
        int ticksWhileArriving = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (received() > 0 && received() < sentBeforeStall)
                ++ticksWhileArriving;
        });
        ticker.start();

        {
            MainWindow window;
            MainWindowTestAccess access(window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(access.awaitFirstLoad());
            const QList<QNetworkReply*> replies = access.networkManager()->findChildren<QNetworkReply*>();
            QCOMPARE(replies.size(), 1);
            download = replies.first();
            QCOMPARE(access.pendingFetches(), 1);
            QVERIFY(access.coverShown());

            QTRY_VERIFY_WITH_TIMEOUT(received() >= sentBeforeStall, 60000);
            QVERIFY2(ticksWhileArriving >= 3, qPrintable(QString::number(ticksWhileArriving)));
            const int ticksAtStall = ticks;
            QTRY_VERIFY(ticks >= ticksAtStall + 20);
            QCOMPARE(received(), sentBeforeStall);
            QCOMPARE(access.pendingFetches(), 1);
            QVERIFY(access.coverShown());
            QVERIFY(channelNames(access).isEmpty());

            // The counter is shared by all loads: the cover stays over the chosen source for as
            // long as the stalled download is outstanding.
            access.choose(QStringLiteral("Quick"));
            QTRY_COMPARE(channelNames(access), (QStringList { "Quick 0", "Quick 1", "Quick 2" }));
            QCOMPARE(access.activeSource().name, QStringLiteral("Quick"));
            QCOMPARE(access.pendingFetches(), 1);
            QVERIFY(access.coverShown());

            if (ending == QLatin1String("drop"))
                http.closeAllConnections();
            else if (ending == QLatin1String("late"))
                *gateOpen = true;
            QTRY_COMPARE_WITH_TIMEOUT(access.pendingFetches(), 0, 60000);
            QVERIFY(!access.coverShown());
            QVERIFY(access.networkManager()->findChildren<QNetworkReply*>().isEmpty());
            QCOMPARE(channelNames(access), (QStringList { "Quick 0", "Quick 1", "Quick 2" }));
            QCOMPARE(access.activeSource().name, QStringLiteral("Quick"));
        }
        QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(cacheFile(QStringLiteral("Slow"))));
        CatalogCache::Section cached;
        QVERIFY(CatalogCache::load(QStringLiteral("Quick"), QStringLiteral("channel"), cached));
        QCOMPARE(cached.items.size(), 3);
    }
};

MIROVO_TEST_GUI_MAIN(TestStalledPlaylist)
#include "tst_stalledplaylist.moc"
