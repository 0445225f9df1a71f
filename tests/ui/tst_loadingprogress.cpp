#include "catalogloadtesting.h"
#include "loopbackserver.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <utility>

namespace {

using Response = LoopbackServer::Response;

constexpr qint64 firstPartBytes = 1500000;

// A body sent in small pieces up to `sendable` bytes, then held until the test raises `sendable`;
// the connection closes once all of it is out. The length is announced only when asked for.
Response slowBody(const QByteArray& body, const std::shared_ptr<qint64>& sendable, bool announceLength)
{
    Response response;
    response.streamIntervalMs = 20;
    if (announceLength)
        response.headers.append(QPair<QByteArray, QByteArray>("Content-Length", QByteArray::number(body.size())));
    auto sent = std::make_shared<qint64>(0);
    response.stream = [body, sendable, sent](QTcpSocket* socket) {
        const qint64 piece = qMin<qint64>(64 * 1024, qMin(*sendable, qint64(body.size())) - *sent);
        if (piece > 0)
            *sent += socket->write(body.mid(*sent, piece));
        return *sent < body.size() || socket->bytesToWrite() > 0;
    };
    return response;
}

// A playlist of exactly `bytes` bytes: channels, then a comment that fills it up.
QByteArray playlistOfSize(qint64 bytes)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < 20; ++i)
        text += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(i) + "\nhttp://127.0.0.1:9/"
            + QByteArray::number(i) + ".ts\n";
    text += '#';
    text += QByteArray(bytes - text.size() - 1, 'x');
    text += '\n';
    return text;
}

// A films answer of at least `bytes` bytes.
QByteArray filmsAnswerOfSize(qint64 bytes)
{
    QByteArray text = "[";
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"name":"Film )" + QByteArray::number(i) + R"(","stream_id":)" + QByteArray::number(i)
            + R"(,"category_id":"1","container_extension":"mp4"})";
    }
    return text + ']';
}

QLabel* progressLine(MainWindow& window)
{
    return window.findChild<QLabel*>(QStringLiteral("loadingProgress"));
}

// The megabytes of the line, received and of the total (negative when it names none); nothing
// for a line of another shape.
std::optional<std::pair<double, double>> megabytesOf(const QString& line)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d+\\.\\d) MB(?: of (\\d+\\.\\d) MB)?$"));
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString total = match.captured(2);
    return std::pair(match.captured(1).toDouble(), total.isEmpty() ? -1.0 : total.toDouble());
}

} // namespace

// The second line of the loading cover while a catalog download runs longer than a second: the
// megabytes received, of the total when the server announced one, for a playlist and for the
// answers of an account, in the real window.
class TestLoadingProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { TestEnv::wipe(); }

    void aSlowPlaylistShowsWhatArrived_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("with its length") << true;
        QTest::newRow("without a length") << false;
    }

    void aSlowPlaylistShowsWhatArrived()
    {
        QFETCH(bool, announceLength);
        const QByteArray body = playlistOfSize(3000000);
        const auto sendable = std::make_shared<qint64>(firstPartBytes);
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/slow.m3u"), slowBody(body, sendable, announceLength));
        writeSources({ playlistSource(QStringLiteral("Slow"), server.baseUrl().toString() + "/slow.m3u") });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* line = progressLine(window);
        QVERIFY(line);
        // The network stack reports progress a few times a second, so the last pieces before the
        // pause may not be counted yet.
        QTRY_VERIFY(line->isVisible() && megabytesOf(line->text()) && megabytesOf(line->text())->first >= 0.5);
        QVERIFY(access.coverShown());
        const std::pair<double, double> halfway = *megabytesOf(line->text());
        QVERIFY2(halfway.first <= 1.5, qPrintable(line->text()));
        QCOMPARE(halfway.second, announceLength ? 3.0 : -1.0);

        *sendable = body.size();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!access.coverShown());
        QVERIFY(line->isHidden());
        QCOMPARE(access.items(Tab::Channels).size(), 20);
    }

    // Six answers at once: the line sums them, and knows the total once each announced its own.
    void aSlowAccountAnswerShowsWhatArrived()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        const QByteArray films = filmsAnswerOfSize(3000000);
        const auto sendable = std::make_shared<qint64>(firstPartBytes);
        xtream.setResponse(QStringLiteral("get_vod_streams"), slowBody(films, sendable, true));
        writeSources({ accountSource(
            QStringLiteral("Panel"), xtream.baseUrl(), QStringLiteral("viewer"), QStringLiteral("pw")) });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* line = progressLine(window);
        QTRY_COMPARE(xtream.catalogRequestCount(), 6);
        QTRY_COMPARE(access.pendingFetches(), 1);
        QTRY_VERIFY(line->isVisible() && megabytesOf(line->text()) && megabytesOf(line->text())->first >= 0.5);
        const std::pair<double, double> halfway = *megabytesOf(line->text());
        // The films and the five small answers, to a tenth of a megabyte.
        QVERIFY2(halfway.second >= double(films.size()) / 1e6 - 0.05, qPrintable(line->text()));
        QVERIFY2(halfway.first < halfway.second, qPrintable(line->text()));

        *sendable = films.size();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(line->isHidden());
        QVERIFY(access.items(Tab::Movies).size() > 1000);
    }
};

MIROVO_TEST_GUI_MAIN(TestLoadingProgress)
#include "tst_loadingprogress.moc"
