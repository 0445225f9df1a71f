#include "core/records.h"
#include "testmain.h"

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const SourceConfig source;
        QCOMPARE(source.type, SourceType::M3u);
        QCOMPARE(source.liveExtension, QStringLiteral("m3u8"));
        QCOMPARE(source.lastUpdated, qint64(0));
        QVERIFY(source.name.isNull() && source.url.isNull() && source.password.isNull());

        const MediaItem item;
        QCOMPARE(item.type, MediaType::Live);
        QCOMPARE(item.rating, 0.0);
        QCOMPARE(item.addedAt, qint64(0));
        QVERIFY(item.id.isNull() && item.streamUrl.isNull());

        const Episode episode;
        QCOMPARE(episode.season, 0);
        QCOMPARE(episode.episodeNumber, 0);
    }

    void recordsHoldAnyStoredTypeValue()
    {
        SourceConfig source;
        source.type = static_cast<SourceType>(7);
        QCOMPARE(static_cast<qint32>(source.type), 7);
        QVERIFY(!isAccountSource(source.type));
        QVERIFY(isAccountSource(SourceType::Xtream));
        QVERIFY(isAccountSource(SourceType::Strevia));
    }

    void copiesAreIndependent()
    {
        MediaItem original;
        original.name = QStringLiteral("One");
        MediaItem copy = original;
        copy.name = QStringLiteral("Two");
        copy.addedAt = 5;
        QCOMPARE(original.name, QStringLiteral("One"));
        QCOMPARE(original.addedAt, qint64(0));
    }

    void episodeItem_data()
    {
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("showName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << 1 << 5 << "Pilot"
                                << "Show"
                                << "Show - S01E05 - Pilot";
        QTest::newRow("zeros") << 0 << 0 << "Special"
                               << "Show"
                               << "Show - S00E00 - Special";
        QTest::newRow("three digits") << 12 << 123 << "Long"
                                      << "Show"
                                      << "Show - S12E123 - Long";
        QTest::newRow("placeholders in names stay literal") << 2 << 3 << "%1 of %2"
                                                            << "100% %3"
                                                            << "100% %3 - S02E03 - %1 of %2";
        QTest::newRow("empty show name") << 1 << 1 << "T"
                                         << ""
                                         << " - S01E01 - T";
    }

    void episodeItem()
    {
        QFETCH(int, season);
        QFETCH(int, number);
        QFETCH(QString, title);
        QFETCH(QString, showName);
        QFETCH(QString, expected);
        Episode episode;
        episode.id = QStringLiteral("881");
        episode.seriesName = QStringLiteral("Other name");
        episode.season = season;
        episode.episodeNumber = number;
        episode.title = title;
        episode.containerExtension = QStringLiteral("mkv");

        const MediaItem item = mediaItemFromEpisode(episode, showName);
        QCOMPARE(item.name, expected);
        QCOMPARE(item.type, MediaType::Episode);
        QCOMPARE(item.id, QStringLiteral("881"));
        QCOMPARE(item.containerExtension, QStringLiteral("mkv"));
        QVERIFY(item.categoryId.isEmpty() && item.iconUrl.isEmpty() && item.streamUrl.isEmpty());
        QCOMPARE(item.rating, 0.0);
        QCOMPARE(item.addedAt, qint64(0));
    }
};

MIROVO_TEST_CORE_MAIN(TestRecords)
#include "tst_records.moc"
