/*
 * Checks which guide channel a catalog channel takes when id, guide name and name point to
 * different ones. GuideMatcher receives the catalog first, then learns guide channels one at a
 * time through addGuideChannel(), and catalogChannelsOf() returns the catalog channels a guide
 * channel holds, as indexes into that first list. A claim is not final: a better match that
 * arrives later takes the catalog channel away from the earlier holder.
 */
#include "guide/guidematcher.h"
#include "testmain.h"

class TestGuideMatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QString>("guideId");
        QTest::addColumn<QString>("guideName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected"); // the guide channel it takes, empty for none

        // Guide channels: "bbc1.uk" "BBC One" | "one" "BBC One HD", "Das_Erste" | "perviy" "ПЕРВЫЙ КАНАЛ"
        QTest::newRow("id first") << "bbc1.uk"
                                  << "BBC One HD"
                                  << "Das Erste" << QByteArray("bbc1.uk");
        // Both texts match, but different channels: the guide name leads to "one" and the name to
        // "bbc1.uk". The guide name has to win.
        QTest::newRow("guide name before name") << ""
                                                << "bbc one hd"
                                                << "BBC One" << QByteArray("one");
        QTest::newRow("name, case folded") << ""
                                           << ""
                                           << "bBc oNe" << QByteArray("bbc1.uk");
        QTest::newRow("underscores as spaces") << ""
                                               << ""
                                               << "das erste" << QByteArray("one");
        // The doubled underscore checks that a run of separators counts as a single space.
        QTest::newRow("spaces as underscores") << ""
                                               << "BBC_One__HD"
                                               << "" << QByteArray("one");
        QTest::newRow("case folding beyond ASCII") << ""
                                                   << "Первый  канал"
                                                   << "" << QByteArray("perviy");
        QTest::newRow("unknown id falls back to names") << "nope"
                                                        << ""
                                                        << "Das Erste" << QByteArray("one");
        QTest::newRow("nothing matches") << "nope"
                                         << "Other"
                                         << "Another" << QByteArray();
        // "late" is never passed to addGuideChannel(), as when a guide has programmes for a
        // channel it does not declare. The id match still beats the name, which would give
        // "bbc1.uk".
        QTest::newRow("id of an undeclared guide channel") << "late"
                                                           << ""
                                                           << "BBC One" << QByteArray("late");
    }

    void matching()
    {
        QFETCH(QString, guideId);
        QFETCH(QString, guideName);
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);

        GuideMatcher matcher({ GuideChannel { QStringLiteral("item"), guideId, guideName, name, 0.0 } });
        matcher.addGuideChannel("bbc1.uk", { "BBC One" });
        matcher.addGuideChannel("one", { "BBC One HD", "Das_Erste" });
        matcher.addGuideChannel("perviy", { "ПЕРВЫЙ КАНАЛ" });
        const QByteArrayList candidates { "bbc1.uk", "one", "perviy", "late" };
        // The answers of this first round are ignored. Asking about "late" is what makes it known,
        // and it then takes the channel from "bbc1.uk", which was asked earlier; only a second
        // round sees the final state.
        for (const QByteArray& candidate : candidates)
            matcher.catalogChannelsOf(candidate);
        QByteArray taken;
        for (const QByteArray& candidate : candidates) {
            // The catalog has a single entry, so its index is 0. Finding it under two guide
            // channels would store two guides for one channel.
            if (matcher.catalogChannelsOf(candidate).contains(0)) {
                QVERIFY2(taken.isEmpty(), "taken by two guide channels");
                taken = candidate;
            }
        }
        QCOMPARE(taken, expected);
    }

    // Both catalog channels have the name "A", so the guide channel "first" takes both by name.
    // When "id.a" appears, its id match outranks the name and moves index 0 over, while index 1
    // stays, since no guide channel with its id has come.
    void laterBetterMatchTakesTheChannelOver()
    {
        GuideMatcher matcher({ GuideChannel { QStringLiteral("a"), QStringLiteral("id.a"), {}, QStringLiteral("A"), 0 },
            GuideChannel { QStringLiteral("b"), QStringLiteral("id.b"), {}, QStringLiteral("A"), 0 } });
        matcher.addGuideChannel("first", { "A" });
        QCOMPARE(matcher.catalogChannelsOf("first"), (QList<int> { 0, 1 }));
        matcher.addGuideChannel("id.a", { "Something" });
        QCOMPARE(matcher.catalogChannelsOf("first"), (QList<int> { 1 }));
        QCOMPARE(matcher.catalogChannelsOf("id.a"), (QList<int> { 0 }));
    }
};

MIROVO_TEST_CORE_MAIN(TestGuideMatcher)
#include "tst_guidematcher.moc"
