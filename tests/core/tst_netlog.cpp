#include "core/netlog.h"
#include "testmain.h"

#include <QProcess>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace {

// The switch is read once per process, so every case runs in a child process of this test
// executable: the child runs only `childWritesLines` and writes the trace to its stderr.
QByteArray childTrace(const QString& scenario, const std::optional<QByteArray>& netDebug)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIROVO_NETLOG_CHILD"), scenario);
    environment.remove(QStringLiteral("MIROVO_NET_DEBUG"));
    if (netDebug)
        environment.insert(QStringLiteral("MIROVO_NET_DEBUG"), QString::fromUtf8(*netDebug));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("childWritesLines") });
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        qWarning("child failed: %s", child.readAllStandardOutput().constData());
    return child.readAllStandardError();
}

QString urlWithPassword(const QString& password)
{
    QUrl url(QStringLiteral("http://example.invalid:8080/player_api.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("username"), QStringLiteral("user"));
    query.addQueryItem(QStringLiteral("password"), password);
    url.setQuery(query);
    return url.toString();
}

} // namespace

class TestNetLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void childWritesLines()
    {
        const QString scenario = qEnvironmentVariable("MIROVO_NETLOG_CHILD");
        if (scenario.isEmpty())
            QSKIP("runs only as a child of the other cases");
        if (scenario == QLatin1String("switch")) {
            if (netDebugEnabled())
                NetLogStream() << "[M3U] <-" << 5120 << "bytes";
        } else if (scenario == QLatin1String("fixed")) {
            const bool first = netDebugEnabled();
            qputenv("MIROVO_NET_DEBUG", first ? "0" : "1");
            if (netDebugEnabled() == first)
                NetLogStream() << "unchanged";
        } else if (scenario == QLatin1String("items")) {
            NetLogStream() << "[Xtream] <-" << QVariant(200) << "body" << qint64(1) << QStringLiteral("two\nlines");
            NetLogStream() << "[Xtream] <- error:"
                           << "Connection refused"
                           << "http status:" << QVariant();
        }
    }

    void switchValues_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("unset") << std::optional<QByteArray>() << false;
        QTest::newRow("zero") << std::optional<QByteArray>("0") << false;
        QTest::newRow("one") << std::optional<QByteArray>("1") << true;
        QTest::newRow("true") << std::optional<QByteArray>("true") << true;
        QTest::newRow("false") << std::optional<QByteArray>("false") << true;
        QTest::newRow("double zero") << std::optional<QByteArray>("00") << true;
        QTest::newRow("zero with leading space") << std::optional<QByteArray>(" 0") << true;
        QTest::newRow("empty") << std::optional<QByteArray>("") << true;
    }

    void switchValues()
    {
        QFETCH(std::optional<QByteArray>, value);
        QFETCH(bool, on);
        QCOMPARE(childTrace(QStringLiteral("switch"), value), on ? QByteArray("[M3U] <- 5120 bytes \n") : QByteArray());
    }

    void switchIsFixedAfterTheFirstQuery()
    {
        QCOMPARE(childTrace(QStringLiteral("fixed"), QByteArray("1")), QByteArray("unchanged \n"));
        QCOMPARE(childTrace(QStringLiteral("fixed"), std::nullopt), QByteArray("unchanged \n"));
    }

    void itemsAreSpacedVerbatimAndEachLineEndsWithASpace()
    {
        QCOMPARE(childTrace(QStringLiteral("items"), QByteArray("1")),
            QByteArray("[Xtream] <- QVariant(int, 200) body 1 two\nlines \n"
                       "[Xtream] <- error: Connection refused http status: QVariant(Invalid) \n"));
    }

    void previewCutsTheBodyAt2000Bytes()
    {
        QCOMPARE(netLogPreview(QByteArray(2000, 'a')).size(), 2000);
        QCOMPARE(netLogPreview(QByteArray(2001, 'a')).size(), 2000);
        QCOMPARE(netLogPreview("short"), QStringLiteral("short"));
    }

    void masking_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("s3cret");
        QTest::newRow("query delimiters") << QStringLiteral("p&ss=w#rd");
        QTest::newRow("space and plus") << QStringLiteral("a b+c");
        QTest::newRow("non-ascii") << QStringLiteral("pässwörd");
        QTest::newRow("percent") << QStringLiteral("100%sure");
    }

    void masking()
    {
        QFETCH(QString, password);
        const QString masked = maskSecret(urlWithPassword(password), password);
        QVERIFY2(masked.endsWith(QLatin1String("password=***")), qPrintable(masked));
        QVERIFY(masked.contains(QLatin1String("username=user")));
        QCOMPARE(maskSecret(QStringLiteral("body with ") + password, password), QStringLiteral("body with ***"));
    }

    void urlCredentials_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("panel link") << "http://h/get.php?username=u&password=p%2B1&type=m3u" << QStringList { "p+1" };
        QTest::newRow("user info") << "https://u:s3c@h/list.m3u" << QStringList { "s3c" };
        QTest::newRow("none") << "http://h/list.m3u?token=abc" << QStringList();
        QTest::newRow("local path") << "/home/me/list.m3u" << QStringList();
    }

    void urlCredentials()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, secrets);
        QCOMPARE(::urlCredentials(url), secrets);
    }

    void maskingIsTextualAndSkipsEmptySecrets()
    {
        const QString url = urlWithPassword(QStringLiteral(""));
        QCOMPARE(maskSecret(url, QString()), url);
        QVERIFY2(url.endsWith(QLatin1String("password=")), qPrintable(url));
        QCOMPARE(maskSecret(QStringLiteral("/live/adminuser/admin/1.ts"), QStringLiteral("admin")),
            QStringLiteral("/live/***user/***/1.ts"));
        QCOMPARE(maskSecrets(QStringLiteral("key K1 pass P2"), { QStringLiteral("K1"), QStringLiteral("P2") }),
            QStringLiteral("key *** pass ***"));
    }
};

MIROVO_TEST_CORE_MAIN(TestNetLog)
#include "tst_netlog.moc"
