/*
 * Checks which user agent a source's catalog downloads carry, for playlist and account sources,
 * with and without an agent of their own. Each data row stores one source, opens a real main
 * window on it, waits until the loopback server has had as many requests as that kind of source
 * causes, and compares the recorded headers as one list. One fixture serves both kinds, so the
 * row's type decides only which source is stored, which tab must fill and how many requests are
 * due.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include "ui/mainwindow.h"

#include <QTest>

namespace {

using Tab = MainWindowTestAccess::Tab;

const QString ownAgent = QStringLiteral("Guarded/2.0 (X11; Linux)");

// Keeps one entry per request, in the order given and with repeats, so the result can be compared
// with a list of known length.
QByteArrayList userAgentsOf(const QList<LoopbackServer::Request>& requests)
{
    QByteArrayList agents;
    for (const LoopbackServer::Request& request : requests)
        agents.append(request.headers.value("user-agent"));
    return agents;
}

} // namespace

Q_DECLARE_METATYPE(SourceType)

// The catalog requests of a source carry the user agent set for it, or the program's own when it
// names none.
class TestSourceUserAgent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::wipe(); }

    void catalogRequestsCarryIt_data()
    {
        QTest::addColumn<SourceType>("type");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray defaultAgent = "Mirovo Player/" MIROVO_VERSION;
        QTest::newRow("playlist, the source's") << SourceType::M3u << ownAgent << ownAgent.toUtf8();
        QTest::newRow("playlist, none: the default") << SourceType::M3u << QString() << defaultAgent;
        QTest::newRow("account, the source's") << SourceType::Xtream << ownAgent << ownAgent.toUtf8();
        QTest::newRow("account, none: the default") << SourceType::Xtream << QString() << defaultAgent;
    }

    void catalogRequestsCarryIt()
    {
        QFETCH(SourceType, type);
        QFETCH(QString, configured);
        QFETCH(QByteArray, sent);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        LoopbackServer::Response playlist;
        playlist.body = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n";
        xtream.server()->route(QStringLiteral("/list.m3u"), playlist);
        SourceConfig source = type == SourceType::M3u
            ? SourceTesting::playlistSource(
                QStringLiteral("List"), xtream.baseUrl().toString() + QStringLiteral("/list.m3u"))
            : SourceTesting::accountSource(QStringLiteral("Panel"), xtream.baseUrl());
        source.userAgent = configured;
        // The window is handed no source directly, so it has to be stored before the window is
        // built.
        SourceTesting::storeSources({ source }, source.name);

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!access.items(type == SourceType::M3u ? Tab::Channels : Tab::Live).isEmpty());
        // An account's six catalog actions are followed by its guide, which the importer fetches on
        // a thread of its own.
        QTRY_COMPARE(xtream.server()->requestCount(), type == SourceType::M3u ? 1 : 7);
        // The expected list repeats the row's agent once per request. An account row therefore
        // compares seven equal entries, and a single request with another agent fails it.
        const QList<LoopbackServer::Request> requests = xtream.server()->requests();
        QCOMPARE(userAgentsOf(requests), QByteArrayList(requests.size(), sent));
    }
};

MIROVO_TEST_GUI_MAIN(TestSourceUserAgent)
#include "tst_sourceuseragent.moc"
