/*
 * Checks both directions of the library's JSON form. Two entries go through write() and read() and
 * must come back equal field by field, and a table of faulty texts must each be refused with a
 * message that names the fault. A refusal covers the whole text: the entries stay empty even if
 * some of them were good. The entry builders at the top serve the first test, withEntry() the
 * second.
 */
#include "testmain.h"

#include "library/libraryjson.h"

namespace {

// Sets the numbers and leaves most texts at their defaults, the reverse of episodeEntry(). Between
// them the two set each field that the round trip compares, so a field added to LibraryEntry needs
// a value in one of them and a comparison below.
LibraryEntry filmEntry()
{
    LibraryEntry entry;
    // The quotes need escaping in JSON, and the accented letter in the name lies outside ASCII, so
    // a slip in escaping or encoding shows up.
    entry.source = QStringLiteral("Provider \"A\"");
    entry.section = LibrarySection::movie;
    entry.key = QStringLiteral("501");
    entry.name = QStringLiteral("Film \u00e9");
    entry.type = MediaType::Movie;
    entry.favouriteRank = 3;
    // Too large for 32 bits and not a whole second, so narrowing or rounding to seconds would
    // change it. A double, which is how JSON numbers are often held, still stores it exactly.
    entry.lastPlayedMs = 1767139200123;
    entry.positionMs = 754000;
    entry.durationMs = 5400000;
    return entry;
}

// Leaves rank, play time, position and duration unset, so defaults have to survive the round trip
// as well.
LibraryEntry episodeEntry()
{
    LibraryEntry entry;
    entry.source = QStringLiteral("Provider");
    entry.section = LibrarySection::episode;
    entry.key = QStringLiteral("9001");
    entry.altKey = QStringLiteral("http://h/x");
    entry.name = QStringLiteral("Pilot");
    entry.type = MediaType::Episode;
    entry.seriesKey = QStringLiteral("77");
    entry.categoryId = QStringLiteral("4");
    entry.iconUrl = QStringLiteral("http://h/i.png");
    entry.containerExtension = QStringLiteral("mkv");
    entry.finished = true;
    return entry;
}

// Puts the text between the brackets unchecked. That lets a row pass two entries joined by a
// comma, or something that is no object at all.
QByteArray withEntry(const QByteArray& entry)
{
    return R"({"format":"Mirovo Player library","version":1,"entries":[)" + entry + "]}";
}

} // namespace

class TestLibraryJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whatIsWrittenReadsBackTheSame()
    {
        const QList<LibraryEntry> entries { filmEntry(), episodeEntry() };
        const LibraryJson::Reading reading = LibraryJson::read(LibraryJson::write(entries));
        // Compared first, so that a failure prints the reason for the refusal and not just a wrong
        // size.
        QCOMPARE(reading.refusal, QString());
        // QCOMPARE leaves the test when it fails, which keeps at(i) below within the list.
        QCOMPARE(reading.entries.size(), 2);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const LibraryEntry& read = reading.entries.at(i);
            const LibraryEntry& written = entries.at(i);
            QCOMPARE(read.source, written.source);
            QCOMPARE(read.section, written.section);
            QCOMPARE(read.key, written.key);
            QCOMPARE(read.altKey, written.altKey);
            QCOMPARE(read.name, written.name);
            QCOMPARE(read.type, written.type);
            QCOMPARE(read.seriesKey, written.seriesKey);
            QCOMPARE(read.categoryId, written.categoryId);
            QCOMPARE(read.iconUrl, written.iconUrl);
            QCOMPARE(read.containerExtension, written.containerExtension);
            QCOMPARE(read.favouriteRank, written.favouriteRank);
            QCOMPARE(read.lastPlayedMs, written.lastPlayedMs);
            QCOMPARE(read.positionMs, written.positionMs);
            QCOMPARE(read.durationMs, written.durationMs);
            QCOMPARE(read.finished, written.finished);
        }
    }

    void filesThatAreNotAnExportAreRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("refusal");
        // A valid first entry. Rows that put it before a faulty one show that an entry already
        // read is dropped again.
        const QByteArray good = R"({"source":"S","section":"movie","key":"1"})";
        QTest::newRow("not JSON") << QByteArray("favourites: 1") << "is not JSON";
        QTest::newRow("cut short") << QByteArray(R"({"format":"Mirovo Player library","entries":[)") << "is not JSON";
        QTest::newRow("another format") << QByteArray(R"({"format":"x","version":1,"entries":[]})")
                                        << "not a library exported";
        QTest::newRow("an array") << QByteArray("[]") << "not a library exported";
        QTest::newRow("unknown key at the top")
            << QByteArray(R"({"format":"Mirovo Player library","version":1,"entries":[],"extra":1})")
            << "unknown key \"extra\"";
        QTest::newRow("unknown key of an entry")
            << withEntry(good + R"(,{"source":"S","section":"movie","key":"2","rating":5})")
            << "unknown key \"rating\"";
        QTest::newRow("another version") << QByteArray(R"({"format":"Mirovo Player library","version":2,"entries":[]})")
                                         << "another version";
        QTest::newRow("no key") << withEntry(R"({"source":"S","section":"movie"})") << "Entry 1";
        QTest::newRow("unknown section") << withEntry(R"({"source":"S","section":"radio","key":"1"})") << "Entry 1";
        // The message counts entries from 1: the good one is Entry 1, so the negative position is
        // reported for Entry 2.
        QTest::newRow("negative position")
            << withEntry(good + R"(,{"source":"S","section":"movie","key":"2","positionMs":-5})") << "Entry 2";
        // A rank must be a whole number; 1.5 is refused and not rounded.
        QTest::newRow("fractional rank") << withEntry(
            R"({"source":"S","section":"movie","key":"1","favouriteRank":1.5})")
                                         << "Entry 1";
        // The digits are in quotes, and text is not converted to a number.
        QTest::newRow("text for a number")
            << withEntry(R"({"source":"S","section":"movie","key":"1","lastPlayedMs":"5"})") << "Entry 1";
        QTest::newRow("unknown type") << withEntry(R"({"source":"S","section":"movie","key":"1","type":9})")
                                      << "Entry 1";
        QTest::newRow("entry not an object") << withEntry("5") << "Entry 1";
    }

    void filesThatAreNotAnExportAreRefusedWhole()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, refusal);
        const LibraryJson::Reading reading = LibraryJson::read(json);
        // The row gives a part of the message, enough to tell one reason from another without
        // fixing its full wording.
        QVERIFY2(reading.refusal.contains(refusal), qPrintable(reading.refusal));
        QVERIFY(reading.refusal.endsWith(QLatin1String("Nothing was imported.")));
        QVERIFY(reading.entries.isEmpty());
    }
};

MIROVO_TEST_CORE_MAIN(TestLibraryJson)
#include "tst_libraryjson.moc"
