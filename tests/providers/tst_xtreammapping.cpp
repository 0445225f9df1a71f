/*
 * Checks how JSON answers from a panel server become categories, entries and episodes, and that
 * two ways of reading them agree. The FromJson functions take the raw bytes, the FromDocument
 * functions take a parsed QJsonDocument, and the tests flatten most results to text lines before
 * comparing them. Slots with a _data partner run once per row of the table that partner fills.
 * compareWithDocument is the shared check that both ways agree on a body, for categories and for
 * the three kinds of entry. Episodes have no such partner here and are checked against literal
 * expectations only.
 */
#include "providers/xtreammapping.h"

#include "support/recordtext.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/xtreamfixture.h"

#include <QJsonObject>
#include <QObject>
#include <QTest>

namespace {

using RecordText::describe;

// A movie entry whose every read member holds `json`; an empty `json` leaves them out.
QByteArray movieWithMembers(const QByteArray& json)
{
    // Still one element, so readings() finds exactly one movie for its "missing" row and sees the
    // defaults of absent members.
    if (json.isEmpty())
        return "[{}]";
    // The text is pasted in unquoted, so a string value must bring its own quotes. One value lands
    // in five members that are read by different rules; a value that is not valid JSON spoils the
    // whole array, which some comparison rows rely on.
    return "[{\"stream_id\":" + json + ",\"name\":" + json + ",\"category_id\":" + json + ",\"rating\":" + json
        + ",\"added\":" + json + "}]";
}

// A live entry's guide and archive fields as "name|guideId|catchupMode|catchupDays".
QStringList describeGuide(const QList<MediaItem>& entries)
{
    // The lines from describe() leave these fields out: the first live stream has the guide id
    // EveningJazzRain.amb, yet its line in entriesFromFixtures_data does not show it.
    // compareWithDocument therefore cannot notice a difference in them.
    QStringList lines;
    for (const MediaItem& entry : entries)
        lines << QStringList { entry.name, entry.guideId, entry.catchupMode, QString::number(entry.catchupDays) }.join(
            QLatin1Char('|'));
    return lines;
}

} // namespace

// Qt Test calls the private slots as tests and looks up each _data slot by name, so a test and its
// table must be renamed together. Q_OBJECT in a .cpp file needs the .moc include at the end, or
// the class does not link.
class TestXtreamMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readings_data();
    void readings();
    void seasonKeys_data();
    void seasonKeys();
    void categoriesFromFixture();
    void entriesFromFixtures_data();
    void entriesFromFixtures();
    void guideAndArchiveOfLiveStreams_data();
    void guideAndArchiveOfLiveStreams();
    void episodesFromFixture();
    void episodesInKeyOrder();
    void categoryIdsInEitherForm();
    void episodesInEitherShape_data();
    void episodesInEitherShape();
    void malformedUtf8ReadsAsReplacement_data();
    void malformedUtf8ReadsAsReplacement();
    void wrongShapes_data();
    void wrongShapes();
    void onePassReaderMatchesDocument_data();
    void onePassReaderMatchesDocument();
    void largeAnswerMatchesDocument();

private:
    // Kept out of the slots section because it is a helper that needs a body, not a test of its
    // own.
    void compareWithDocument(const QByteArray& body);
};

// Each row gives one JSON value and what every reading makes of it. The readings differ on
// purpose: the same value may be accepted by one and fall back to zero or empty in another.
// QString() and "" compare equal in QCOMPARE, so the table does not tell a null string from an
// empty one.
void TestXtreamMapping::readings_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: the member is missing
    // Only JSON strings give text, kept with their blanks; a number such as 17 gives an empty one.
    QTest::addColumn<QString>("text");
    // Normalised through a whole number, so "017" becomes "17", and whatever cannot be read
    // becomes "0" rather than empty.
    QTest::addColumn<QString>("identifier");
    // Keeps a string exactly as sent ("017" stays "017") and prints a whole number without
    // decimals (5.0 gives "5"). Anything else, such as true or 17.5, is empty.
    QTest::addColumn<QString>("identifierText");
    // Accepts numbers and numeric strings, with blanks around them or not; unreadable text gives
    // 0.
    QTest::addColumn<double>("number");
    // Strings must be whole digits here, so "7.5" and even "5.0" give 0, while a JSON number with
    // a fraction is rounded.
    QTest::addColumn<qint64>("time");
    // Takes JSON numbers only: the string "17" gives 0 here but 17 in the next column. The number
    // must be whole and fit 32 bits.
    QTest::addColumn<int>("strictInteger");
    // Also takes strings, as long as their value is whole and fits 32 bits.
    QTest::addColumn<int>("integer");

    QTest::newRow("number") << QByteArray("17") << QString() << "17"
                            << "17" << 17.0 << qint64(17) << 17 << 17;
    QTest::newRow("digits") << QByteArray("\"17\"") << "17"
                            << "17"
                            << "17" << 17.0 << qint64(17) << 0 << 17;
    QTest::newRow("leading zero") << QByteArray("\"017\"") << "017"
                                  << "17"
                                  << "017" << 17.0 << qint64(17) << 0 << 17;
    QTest::newRow("blanks around digits") << QByteArray("\" 7 \"") << " 7 "
                                          << "7"
                                          << " 7 " << 7.0 << qint64(7) << 0 << 7;
    QTest::newRow("missing") << QByteArray() << QString() << "0" << QString() << 0.0 << qint64(0) << 0 << 0;
    QTest::newRow("null") << QByteArray("null") << QString() << "0" << QString() << 0.0 << qint64(0) << 0 << 0;
    // true counts as 1 for the identifier, the number and the time, but as 0 for both integer
    // readings, and it has no identifier text.
    QTest::newRow("boolean") << QByteArray("true") << QString() << "1" << QString() << 1.0 << qint64(1) << 0 << 0;
    QTest::newRow("words") << QByteArray("\"N/A\"") << "N/A"
                           << "0"
                           << "N/A" << 0.0 << qint64(0) << 0 << 0;
    QTest::newRow("empty text") << QByteArray("\"\"") << ""
                                << "0"
                                << "" << 0.0 << qint64(0) << 0 << 0;
    QTest::newRow("decimal text") << QByteArray("\"7.5\"") << "7.5"
                                  << "0"
                                  << "7.5" << 7.5 << qint64(0) << 0 << 0;
    QTest::newRow("blanks around a decimal") << QByteArray("\" 7.5 \"") << " 7.5 "
                                             << "0"
                                             << " 7.5 " << 7.5 << qint64(0) << 0 << 0;
    // The integer reading looks at the value, which is whole, and gives 5; the identifier and the
    // time want plain digits and give "0" and 0.
    QTest::newRow("whole decimal text") << QByteArray("\"5.0\"") << "5.0"
                                        << "0"
                                        << "5.0" << 5.0 << qint64(0) << 0 << 5;
    QTest::newRow("decimal comma") << QByteArray("\"7,5\"") << "7,5"
                                   << "0"
                                   << "7,5" << 0.0 << qint64(0) << 0 << 0;
    QTest::newRow("whole double") << QByteArray("5.0") << QString() << "5"
                                  << "5" << 5.0 << qint64(5) << 5 << 5;
    QTest::newRow("exponent") << QByteArray("1e3") << QString() << "1000"
                              << "1000" << 1000.0 << qint64(1000) << 1000 << 1000;
    // The identifier and the time round 17.5 up to 18. The identifier text and both integers
    // refuse a fraction instead of rounding it.
    QTest::newRow("fraction") << QByteArray("17.5") << QString() << "18" << QString() << 17.5 << qint64(18) << 0 << 0;
    QTest::newRow("32-bit max") << QByteArray("2147483647") << QString() << "2147483647"
                                << "2147483647" << 2147483647.0 << qint64(2147483647) << 2147483647 << 2147483647;
    // One past the largest 32-bit integer: the integer readings give 0, neither wrapping to a
    // negative number nor stopping at the maximum.
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << QString() << "2147483648"
                                    << "2147483648" << 2147483648.0 << qint64(2147483648) << 0 << 0;
    // This is 2^53 + 1, which a double cannot hold: the number reading ends in 992. The identifier
    // and the time still end in 993, so they must not pass through a double.
    QTest::newRow("64-bit number") << QByteArray("9007199254740993") << QString() << "9007199254740993"
                                   << "9007199254740993" << 9007199254740992.0 << qint64(9007199254740993) << 0 << 0;
    QTest::newRow("64-bit digits") << QByteArray("\"9007199254740993\"") << "9007199254740993"
                                   << "9007199254740993"
                                   << "9007199254740993" << 9007199254740992.0 << qint64(9007199254740993) << 0 << 0;
    QTest::newRow("negative digits") << QByteArray("\"-42\"") << "-42"
                                     << "-42"
                                     << "-42" << -42.0 << qint64(-42) << 0 << -42;
    QTest::newRow("array") << QByteArray("[1]") << QString() << "0" << QString() << 0.0 << qint64(0) << 0 << 0;
    QTest::newRow("object") << QByteArray("{\"a\":1}") << QString() << "0" << QString() << 0.0 << qint64(0) << 0 << 0;
    QTest::newRow("escapes") << QByteArray(R"("a\/b \u00e9\"")") << "a/b \u00e9\""
                             << "0"
                             << "a/b \u00e9\"" << 0.0 << qint64(0) << 0 << 0;
    // Neither byte can start a valid sequence, so each one becomes its own replacement character.
    QTest::newRow("malformed UTF-8") << QByteArray("\"\xC0\xAF\"") << "\uFFFD\uFFFD"
                                     << "0"
                                     << "\uFFFD\uFFFD" << 0.0 << qint64(0) << 0 << 0;
}

// Runs each value through the single-value readers and then through a whole movie entry, so the
// two paths cannot drift apart.
void TestXtreamMapping::readings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(QString, identifier);
    QFETCH(QString, identifierText);
    QFETCH(double, number);
    QFETCH(qint64, time);
    QFETCH(int, strictInteger);
    QFETCH(int, integer);

    // For the "missing" row the object has no "v", so value() returns an undefined QJsonValue,
    // which must read like null.
    const QByteArray object = json.isEmpty() ? QByteArray("{}") : "{\"v\":" + json + "}";
    // QJsonDocument::fromJson rejects invalid UTF-8, which would leave the value undefined in the
    // "malformed UTF-8" row; documentFromJson still yields a document there.
    const QJsonValue value = XtreamMapping::documentFromJson(object).object().value(QLatin1String("v"));
    QCOMPARE(XtreamMapping::readText(value), text);
    QCOMPARE(XtreamMapping::readIdentifier(value), identifier);
    QCOMPARE(XtreamMapping::readIdentifierText(value), identifierText);
    QCOMPARE(XtreamMapping::readNumber(value), number);
    QCOMPARE(XtreamMapping::readTime(value), time);
    QCOMPARE(XtreamMapping::readStrictInteger(value), strictInteger);
    QCOMPARE(XtreamMapping::readInteger(value), integer);

    // The one-pass reader gives the same readings.
    const QList<MediaItem> movies = XtreamMapping::entriesFromJson(movieWithMembers(json), MediaType::Movie);
    QCOMPARE(movies.size(), 1);
    // The entry's own id uses the identifier reading and its category the identifier text, so with
    // both members missing the id is "0" but the category is empty. No movie member here covers
    // the two integer readings.
    QCOMPARE(movies[0].id, identifier);
    QCOMPARE(movies[0].name, text);
    QCOMPARE(movies[0].categoryId, identifierText);
    QCOMPARE(movies[0].rating, number);
    QCOMPARE(movies[0].addedAt, time);
}

// A key must be a plain whole number that fits 32 bits. Everything else gives season 0, so 0 also
// stands for an unreadable key; "01" and "1" both give 1.
void TestXtreamMapping::seasonKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("season");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("leading zero") << "01" << 1;
    QTest::newRow("not a number") << "S1" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("beyond 32 bits") << "2147483648" << 0;
    QTest::newRow("decimal") << "1.0" << 0;
}

void TestXtreamMapping::seasonKeys()
{
    QFETCH(QString, key);
    QFETCH(int, season);
    QCOMPARE(XtreamMapping::readSeasonKey(key), season);
}

void TestXtreamMapping::categoriesFromFixture()
{
    const QByteArray body = XtreamFixture::panelAnswer(QStringLiteral("get_live_categories.json"));
    const QStringList categories = describe(XtreamMapping::categoriesFromJson(body));
    // Checked before indexing: a failed QCOMPARE leaves the function, so categories[5] is not
    // reached with a shorter list.
    QCOMPARE(categories.size(), 7);
    // Only the first bar separates fields. The id is 1 and the name is "UK| Ambient & Relax",
    // since names may hold a bar themselves.
    QCOMPARE(categories.first(), "1|UK| Ambient & Relax");
    // The blank at the end belongs to the name; names are not trimmed.
    QCOMPARE(categories[5], "52|ES| Noticias ");
    QCOMPARE(categories.last(), "60|FR| Jeunesse");
    QCOMPARE(categories, describe(XtreamMapping::categoriesFromDocument(QJsonDocument::fromJson(body))));
}

// A line starts with the number of the kind (0 live, 1 movie, 2 series), then id, name, category,
// image and extension; the last two fields are the rating and the time.
void TestXtreamMapping::entriesFromFixtures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<MediaType>("kind");
    QTest::addColumn<QStringList>("expected"); // first and last entry

    // Live entries carry no extension, rating or time whatever the server sends ("added" is there).
    QTest::newRow("live streams") << XtreamFixture::panelAnswer(QStringLiteral("get_live_streams.json"))
                                  << MediaType::Live
                                  << QStringList { "0|40001|Evening Jazz & Rain|1|https://media.example.invalid/"
                                                   "logos/ambient/jazz&rain.png|||0|0",
                                         "0|310004|Kestrel Plus \u1d41\u1d34\u1d30|2|https://media.example.invalid/"
                                         "logos/uk/kestrel-plus-uhd.png|||0|0" };
    QTest::newRow("movies") << XtreamFixture::panelAnswer(QStringLiteral("get_vod_streams.json")) << MediaType::Movie
                            << QStringList { "1|5100401|Northern Static (2025)|12|https://media.example.invalid/"
                                             "posters/w400/northern-static.jpg|mp4||6.5|1767139200",
                                   "1|5100630|The Long Weekend (2008)|12|https://media.example.invalid/"
                                   "posters/w400/the-long-weekend.jpg|avi||0|1740960000" };
    // Series: the rating is a string, the time is "last_modified", the poster is "cover".
    QTest::newRow("series") << XtreamFixture::panelAnswer(QStringLiteral("get_series.json")) << MediaType::Series
                            << QStringList { "2|70110|Harbour Lights|31|https://media.example.invalid/posters/"
                                             "w400/harbour-lights.jpg|||7|1767052800",
                                   "2|70388|The Quiet Orchard|44|https://media.example.invalid/posters/w400/"
                                   "the-quiet-orchard.jpg|||8|1766880000" };
}

void TestXtreamMapping::entriesFromFixtures()
{
    QFETCH(QByteArray, body);
    QFETCH(MediaType, kind);
    QFETCH(QStringList, expected);

    const QStringList entries = describe(XtreamMapping::entriesFromJson(body, kind));
    // Makes first() and last() valid and ensures that they are two different entries.
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.first(), expected.first());
    QCOMPARE(entries.last(), expected.last());
    // Entries between the first and the last have no literal expectation; they are covered only by
    // both ways of reading giving the same list.
    QCOMPARE(entries, describe(XtreamMapping::entriesFromDocument(QJsonDocument::fromJson(body), kind)));
}

// The expected lists name every entry of the fixture in order, so a stream added to a fixture must
// be added here too. An archive shows as mode "xc" and does not depend on the other fields: it may
// come without a guide id or with 0 days.
void TestXtreamMapping::guideAndArchiveOfLiveStreams_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<MediaType>("kind");
    QTest::addColumn<QStringList>("expected");

    // tv_archive counts as 1 only when it reads as the number 1 (true does, as QJsonValue reads it).
    QTest::newRow("numbers and strings") << QStringLiteral("get_live_streams_archive.json") << MediaType::Live
                                         << QStringList { "Numbers|one.uk|xc|7", "Strings|two.uk|xc|3",
                                                "No archive|three.uk||0", "Archive without days||xc|0",
                                                "Odd values|||0", "Long archive||xc|365", "Negative days||xc|0",
                                                "Fractional days|eight.uk|xc|2" };
    QTest::newRow("panel answer") << QStringLiteral("get_live_streams.json") << MediaType::Live
                                  << QStringList { "Evening Jazz & Rain|EveningJazzRain.amb||0",
                                         "Harbourside TV|harbourside.uk|xc|3", "Kestrel One|kestrelone.uk||0",
                                         "Scrum Live|||0", "Kestrel Plus \u1d41\u1d34\u1d30|kestrelplus.uk||0" };
    // Films and series have no guide or archive, whatever members they carry.
    QTest::newRow("not live") << QStringLiteral("get_live_streams_archive.json") << MediaType::Movie
                              << QStringList { "Numbers|||0", "Strings|||0", "No archive|||0",
                                     "Archive without days|||0", "Odd values|||0", "Long archive|||0",
                                     "Negative days|||0", "Fractional days|||0" };
}

// Both ways of reading are held against the literal list, not just against each other, so an error
// they share is caught as well.
void TestXtreamMapping::guideAndArchiveOfLiveStreams()
{
    QFETCH(QString, fixture);
    QFETCH(MediaType, kind);
    QFETCH(QStringList, expected);

    const QByteArray body = XtreamFixture::panelAnswer(fixture);
    QCOMPARE(describeGuide(XtreamMapping::entriesFromJson(body, kind)), expected);
    QCOMPARE(describeGuide(XtreamMapping::entriesFromDocument(XtreamMapping::documentFromJson(body), kind)), expected);
}

void TestXtreamMapping::episodesFromFixture()
{
    const QStringList episodes
        = describe(XtreamMapping::episodesFromJson(XtreamFixture::panelAnswer(QStringLiteral("get_series_info.json"))));
    // A line is id, series name, season, episode number, title and extension. The series name
    // comes from the answer's info object, so it repeats for every episode.
    const QStringList expected { "880101|Harbour Lights|1|1|Harbour Lights - S01E01 - Low Tide|mp4",
        "880103|Harbour Lights|1|3|Harbour Lights - S01E03 - The Lamp Room|mp4",
        "880410|Harbour Lights|4|10|Harbour Lights - S04E10 - Last Crossing|mp4" };
    QCOMPARE(episodes, expected);
}

void TestXtreamMapping::episodesInKeyOrder()
{
    // Keys come in text order (10 before 2), episodes in the server's order within a season; the
    // key gives the season whatever the episode's own season member says.
    const QByteArray body = R"({"info":{"name":"Show"},"episodes":{
        "2":[{"id":"21","episode_num":1,"season":7}],
        "S1":[{"id":99,"episode_num":"5","title":"Odd"}],
        "10":[{"id":"102","episode_num":2},{"id":"101","episode_num":1}],
        "1":[{"id":"11","episode_num":5,"title":"Pilot","container_extension":"mkv"}],
        "3":{"id":"31"}}})";
    // The keys sort as 1, 10, 2, 3, S1. Within season 10, episode 102 stays ahead of 101 as sent.
    // Id 21 is in season 2 although its own member says 7, "S1" is no number and gives season 0,
    // and key 3 adds nothing because it holds an object instead of a list.
    const QStringList expected { "11|Show|1|5|Pilot|mkv", "102|Show|10|2||", "101|Show|10|1||", "21|Show|2|1||",
        "99|Show|0|5|Odd|" };
    QCOMPARE(describe(XtreamMapping::episodesFromJson(body)), expected);
}

void TestXtreamMapping::categoryIdsInEitherForm()
{
    // One panel sends the ids of its categories as numbers and those of its entries as strings:
    // every entry still lands in its category, on both ways of reading.
    const QByteArray categories = R"([{"category_id":1,"category_name":"News"},{"category_id":"2"},
        {"category_id":2.5},{"category_id":1e2}])";
    const QByteArray entries = R"([{"stream_id":5,"category_id":"1"},{"stream_id":6,"category_id":1},
        {"stream_id":7,"category_id":-3},{"stream_id":8,"category_id":2.0},{"stream_id":9,"category_id":true}])";
    // Whole numbers lose their notation, so 1e2 gives "100". The fraction 2.5 gives an empty id
    // instead of a rounded one, which could match another category, and the category is still
    // listed. A missing name is left empty.
    QCOMPARE(describe(XtreamMapping::categoriesFromJson(categories)), QStringList({ "1|News", "2|", "|", "100|" }));
    QStringList categoryIds;
    for (const MediaItem& entry : XtreamMapping::entriesFromJson(entries, MediaType::Live))
        categoryIds.append(entry.categoryId);
    // 2.0 must give "2", the same text as the category sent as "2", or the two would not match.
    // true gives no category at all.
    QCOMPARE(categoryIds, QStringList({ "1", "1", "-3", "2", "" }));
    compareWithDocument(categories);
    compareWithDocument(entries);
}

// The episodes member may be an object keyed by season or a list of lists. In the list form an
// episode's own season counts first, and its list's place, starting at 1, fills in when that is
// unusable.
void TestXtreamMapping::episodesInEitherShape_data()
{
    QTest::addColumn<QByteArray>("episodes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("keyed, numbers as strings")
        << QByteArray(R"({"1":[{"id":"11","episode_num":"1"},{"id":"12","episode_num":" 2 "}]})")
        << QStringList { "11|S|1|1||", "12|S|1|2||" };
    QTest::newRow("listed, own seasons") << QByteArray(
        R"([[{"id":1,"season":3,"episode_num":1},{"id":2,"season":"3","episode_num":"2"}],
                          [{"id":3,"season":4,"episode_num":1,"title":"T","container_extension":"mkv"}]])")
                                         << QStringList { "1|S|3|1||", "2|S|3|2||", "3|S|4|1|T|mkv" };
    // Without a season member the first list is season 1 and the second is season 2; a missing
    // episode number gives 0.
    QTest::newRow("listed, seasons from the place")
        << QByteArray(R"([[{"id":1}],[{"id":2},{"id":3}]])") << QStringList { "1|S|1|0||", "2|S|2|0||", "3|S|2|0||" };
    // "x", null and 1.5 cannot be read as a season and fall back to place 1, but a 0 that was sent
    // is kept. An unusable season therefore has to be told apart from a real 0.
    QTest::newRow("listed, unusable season members")
        << QByteArray(R"([[{"id":1,"season":"x"},{"id":2,"season":null},{"id":3,"season":1.5},{"id":4,"season":0}]])")
        << QStringList { "1|S|1|0||", "2|S|1|0||", "3|S|1|0||", "4|S|0|0||" };
    // Places count every element of the outer list. The object at place 1 and the string at place
    // 3 add no episodes, yet the lists after them remain seasons 2 and 4.
    QTest::newRow("listed, an element that is no list keeps its place")
        << QByteArray(R"([{"id":9},[{"id":1}],"x",[{"id":2}]])") << QStringList { "1|S|2|0||", "2|S|4|0||" };
    QTest::newRow("listed, empty") << QByteArray("[]") << QStringList {};
}

void TestXtreamMapping::episodesInEitherShape()
{
    QFETCH(QByteArray, episodes);
    QFETCH(QStringList, expected);
    // Only the episodes value varies between rows; the fixed info object supplies the series name
    // "S" seen in every expected line.
    const QByteArray body = R"({"info":{"name":"S"},"episodes":)" + episodes + "}";
    QCOMPARE(describe(XtreamMapping::episodesFromJson(body)), expected);
}

void TestXtreamMapping::malformedUtf8ReadsAsReplacement_data()
{
    QTest::addColumn<QByteArray>("bytes"); // inside a name, read as QString::fromUtf8 reads them
    QTest::newRow("Latin-1 letter") << QByteArray("Caf\xE9");
    QTest::newRow("overlong") << QByteArray("\xC0\xAF");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("beyond unicode") << QByteArray("\xF4\x90\x80\x80");
    // The first two bytes begin a three-byte sequence that the "z" breaks off; the letter itself
    // is valid and has to survive.
    QTest::newRow("cut sequence") << QByteArray("\xE6\x9Dz");
    QTest::newRow("beside valid letters") << QByteArray("Am\xC3\xA9lie \xFF\xFE \xF0\x9F\x98\x80");
    QTest::newRow("after a byte order mark") << QByteArray("\xEF\xBB\xBF\x80");
}

// Bad bytes inside a string must not cost the entry or the ones after it; they turn into
// replacement characters as QString::fromUtf8 does it.
void TestXtreamMapping::malformedUtf8ReadsAsReplacement()
{
    QFETCH(QByteArray, bytes);
    const QString expected = QString::fromUtf8(bytes);
    // Converted as a whole instead of putting "A" before the first result: fromUtf8 drops a byte
    // order mark only at the very start, so in the last row the mark vanishes from one string and
    // stays in the other.
    const QString expectedEscaped = QString::fromUtf8("A" + bytes);
    // Guards the table: a row whose bytes are valid would test nothing about replacement.
    QVERIFY(expected.contains(QChar::ReplacementCharacter));

    const QByteArray name = '"' + bytes + '"';
    // The escape stands for "A" and sends the name through the decoding of escapes, with the bad
    // bytes right behind it.
    const QByteArray escapedName = "\"\\u0041" + bytes + '"';
    // The one-pass reader with and without escapes, and QJsonDocument for an answer it gives up on.
    const QList<QByteArray> answers { "[{\"stream_id\":1,\"name\":" + name + "},{\"stream_id\":2,\"name\":\"ok\"}]",
        "[{\"stream_id\":1,\"name\":" + escapedName + "},{\"stream_id\":2,\"name\":\"ok\"}]",
        "[{\"stream_id\":1,\"name\":" + name + ",\"rating\":1e1},{\"stream_id\":2,\"name\":\"ok\"}]" };
    // Runs parallel to the answers, by index; only the second answer uses the escaped name.
    const QStringList names { expected, expectedEscaped, expected };
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QList<MediaItem> movies = XtreamMapping::entriesFromJson(answers[i], MediaType::Movie);
        QCOMPARE(movies.size(), 2);
        QCOMPARE(movies[0].name, names[i]);
        // The second entry shows that reading went on at the right place after the bad bytes.
        QCOMPARE(movies[1].name, QStringLiteral("ok"));
        compareWithDocument(answers[i]);
    }

    // An id sent as a string gets the same replacement as a name, so the same text is expected on
    // both sides of the bar.
    const QList<Category> categories
        = XtreamMapping::categoriesFromJson("[{\"category_id\":" + name + ",\"category_name\":" + name + "}]");
    QCOMPARE(describe(categories), QStringList { expected + QLatin1Char('|') + expected });

    const QList<Episode> episodes = XtreamMapping::episodesFromJson(
        "{\"info\":{\"name\":" + name + "},\"episodes\":{\"1\":[{\"id\":1,\"title\":" + escapedName + "}]}}");
    QCOMPARE(episodes.size(), 1);
    QCOMPARE(episodes[0].seriesName, expected);
    QCOMPARE(episodes[0].title, expectedEscaped);
}

// The entries column is the expected count for movies and for categories alike. Text that is not
// valid JSON gives nothing at all, even when complete elements come before the error, as in
// "trailing comma" and "cut short".
void TestXtreamMapping::wrongShapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("episodes");
    QTest::addColumn<QString>("seriesName");

    QTest::newRow("error object") << QByteArray(R"({"user_info":{"auth":0}})") << 0 << 0 << QString();
    // Elements that are not objects still count, as empty entries, so all five are expected.
    QTest::newRow("elements not objects") << QByteArray(R"([1,"x",null,[],{}])") << 5 << 0 << QString();
    QTest::newRow("episodes as array") << QByteArray(R"({"info":{"name":"S"},"episodes":[[{"id":1}]]})") << 0 << 1
                                       << "S";
    QTest::newRow("info not an object") << QByteArray(R"({"info":"S","episodes":{"1":[{"id":1}]}})") << 0 << 1
                                        << QString();
    QTest::newRow("episodes a string") << QByteArray(R"({"info":{"name":"S"},"episodes":"1"})") << 0 << 0 << QString();
    QTest::newRow("html page") << QByteArray("<!DOCTYPE html><html><body>Suspended</body></html>") << 0 << 0
                               << QString();
    QTest::newRow("empty body") << QByteArray() << 0 << 0 << QString();
    QTest::newRow("whitespace") << QByteArray(" \r\n") << 0 << 0 << QString();
    QTest::newRow("trailing comma") << QByteArray(R"([{"stream_id":1},])") << 0 << 0 << QString();
    QTest::newRow("cut short") << QByteArray(R"([{"stream_id":1},{"stream_id":2)") << 0 << 0 << QString();
    QTest::newRow("garbage after") << QByteArray(R"([{"stream_id":1}] [])") << 0 << 0 << QString();
    // The explicit length keeps the nul: the JSON text is 17 bytes long and the nul is the 18th.
    // Without it the array constructor would stop at the end of the text and the row would be
    // plain valid JSON.
    QTest::newRow("nul after") << QByteArray("[{\"stream_id\":1}]\0", 18) << 0 << 0 << QString();
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[{\"stream_id\":1}]") << 1 << 0 << QString();
    QTest::newRow("invalid UTF-8") << QByteArray("[{\"name\":\"\xC0\xAF\"}]") << 1 << 0 << QString();
    // Replacement applies within strings only. Here the bad byte stands between tokens, so the
    // answer is invalid and gives no entries, unlike the row before.
    QTest::newRow("invalid UTF-8 outside strings") << QByteArray("[{\"name\":1}\xFF]") << 0 << 0 << QString();
    QTest::newRow("scalar top level") << QByteArray("17") << 0 << 0 << QString();
}

void TestXtreamMapping::wrongShapes()
{
    QFETCH(QByteArray, body);
    QFETCH(int, entries);
    QFETCH(int, episodes);
    QFETCH(QString, seriesName);

    const QList<MediaItem> movies = XtreamMapping::entriesFromJson(body, MediaType::Movie);
    QCOMPARE(movies.size(), entries);
    // The requested kind is set on every entry, including those made from elements that are not
    // objects.
    for (const MediaItem& movie : movies)
        QCOMPARE(movie.type, MediaType::Movie);
    QCOMPARE(XtreamMapping::categoriesFromJson(body).size(), entries);
    const QList<Episode> shows = XtreamMapping::episodesFromJson(body);
    QCOMPARE(shows.size(), episodes);
    // Checks nothing when there are no episodes, so the seriesName column matters only in rows
    // that expect some: "episodes a string" leaves it empty although its info has a name.
    for (const Episode& episode : shows)
        QCOMPARE(episode.seriesName, seriesName);
    compareWithDocument(body);
}

// Rows hold only a body and no expected result. The one-pass reader may convert a value itself or
// hand the answer over to QJsonDocument, but the outcome has to be the same, also for text that is
// not valid JSON.
void TestXtreamMapping::onePassReaderMatchesDocument_data()
{
    QTest::addColumn<QByteArray>("body");

    // Puts each value in five members at once, so one row covers the identifier, text, identifier
    // text, number and time readings together.
    const auto member = [](const char* json) { return movieWithMembers(QByteArray(json)); };
    // Values the reader converts itself.
    for (const char* json : { "-0", "-0.0", "0.0", "1.0", "17.000", "0.1", "2.5", "-2.5", "0.30000000000000004",
             "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
             "123456789012345678901234", "\"-0\"", "\"0017\"", "\"123456789012345678\"", "\"-123456789012345678\"",
             "\"9223372036854775807\"", "\"9223372036854775808\"", "\"0.1\"", "\"-7.25\"", "\"3.14159265358979323846\"",
             "\"1234567890123456.5\"", "\"00.5\"", "\".5\"", "\"5.\"", "\"1e5\"", "\" 17\"", "\"17 \"", "\"+17\"",
             "\"0x11\"", "\"inf\"", "\"nan\"", "\"-\"", "false" })
        QTest::newRow(json) << member(json);
    // Values it leaves to QJsonDocument.
    for (const char* json : { "1e3", "1E-2", "-1.5e300", "1.", ".5", "01", "+1", "1234567890123456789012345",
             "0.0000000000000000000000001", "\"\\x\"", "\"\\u12G4\"", "nul", "truee" })
        QTest::newRow(json) << member(json);

    QTest::newRow("escapes") << member(R"("\"\\\/\b\f\n\r\t\u0000\u00e9\u20AC")");
    QTest::newRow("surrogate pair") << member(R"("\ud83d\ude00")");
    // Covers a high surrogate followed by a blank, a low one on its own, and a high one followed
    // by the escape of an ordinary letter.
    QTest::newRow("lone surrogates") << member(R"("\ud83d x \ude00 \ud83d\u0041")");
    QTest::newRow("utf-8") << member("\"Am\xC3\xA9lie \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF\"");
    QTest::newRow("overlong") << member("\"\xC0\xAF\"");
    QTest::newRow("encoded surrogate") << member("\"\xED\xA0\x80\"");
    QTest::newRow("beyond unicode") << member("\"\xF4\x90\x80\x80\"");
    QTest::newRow("cut sequence") << member("\"\xE6\x9D\"");
    QTest::newRow("control character") << member("\"a\x01z\"");
    // Each member comes twice with different types, so both ways must settle on the same
    // occurrence and on the same reading of it.
    QTest::newRow("duplicate members") << QByteArray(R"([{"stream_id":1,"name":"a","stream_id":"2","name":3}])");
    // The key is "stream_id" only once its escape is decoded; comparing raw key bytes would miss
    // it and leave the id at its default.
    QTest::newRow("escaped key") << QByteArray(R"([{"stream\u005fid":7,"name":"n"}])");
    // The inner "stream_id" belongs to a nested object and must not be taken for the entry's id.
    // Skipping the nested values must also end at the right bracket, or "added" would be lost.
    QTest::newRow("nested values") << QByteArray(
        R"([{"stream_id":{"stream_id":5},"name":["n"],"info":{"a":[1,{"b":[]}],"c":{}},"added":"12"}])");
    QTest::newRow("deep nesting") << QByteArray(
        "[{\"stream_id\":3,\"x\":" + QByteArray(200, '[') + QByteArray(200, ']') + "}]");
    // Goes past the nesting limit of QJsonDocument, 1024 levels, so its parse fails. The one-pass
    // reader has to refuse this body too, even though the brackets balance.
    QTest::newRow("too deep") << QByteArray("[{\"x\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}]");
    QTest::newRow("whitespace everywhere")
        << QByteArray(" \t\r\n[ \n{ \"stream_id\" :\t17 , \"name\"\r\n:\"n\" } ,\n{ } ] \n");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("empty key") << QByteArray(R"([{"":1,"name":"n"}])");
    // A vertical tab is not among the four whitespace characters JSON allows, unlike in isspace().
    QTest::newRow("vertical tab") << QByteArray("[\v{}]");
    QTest::newRow("categories") << QByteArray(R"([{"category_id":12,"category_name":"A"},{"category_id":"7"}])");
}

void TestXtreamMapping::onePassReaderMatchesDocument()
{
    QFETCH(QByteArray, body);
    compareWithDocument(body);
}

void TestXtreamMapping::largeAnswerMatchesDocument()
{
    // Enough entries to size the list from the first ones, with varied members and a tail of
    // smaller elements after larger ones.
    QByteArray body("[");
    for (int i = 0; i < 5000; ++i) {
        // Ratings alternate between strings and numbers, and each name and icon address holds
        // escapes. The largest id, 4999 * 7919 = 39587081, stays well within an int.
        body += "{\"stream_id\":" + QByteArray::number(i * 7919) + ",\"name\":\"Entry \\u00e9 " + QByteArray::number(i)
            + "\",\"category_id\":\"" + QByteArray::number(i % 37) + "\",\"stream_icon\":\"https:\\/\\/i.invalid\\/"
            + QByteArray::number(i) + ".png\",\"rating\":"
            + (i % 2 ? QByteArray("\"" + QByteArray::number(i % 10) + ".5\"") : QByteArray("7")) + ",\"added\":\""
            + QByteArray::number(1700000000LL + i) + "\",\"container_extension\":\"" + (i % 3 ? "mp4" : "mkv") + "\"},";
    }
    for (int i = 0; i < 5000; ++i)
        body += "{},";
    // The last element goes without a comma, since a trailing one would make the whole answer
    // invalid. With it there are 5000 full and 5001 empty entries, 10001 in all.
    body += "{}]";
    compareWithDocument(body);
    const QList<MediaItem> movies = XtreamMapping::entriesFromJson(body, MediaType::Movie);
    QCOMPARE(movies.size(), 10001);
    // Worked out for i = 4999: 4999 % 37 = 4 is the category, 4999 is odd and ends in 9, hence the
    // rating "9.5", and 4999 % 3 = 1 picks mp4.
    QCOMPARE(describe(movies[4999]), "1|39587081|Entry \u00e9 4999|4|https://i.invalid/4999.png|mp4||9.5|1700004999");
    // An empty object reads as id "0", with the other text fields empty and zero for the rating
    // and the time.
    QCOMPARE(describe(movies.last()), "1|0||||||0|0");
}

// Parses the body once and compares the flattened lists, so only fields that describe() prints are
// checked, and episodes are not. A failing QCOMPARE returns from this helper alone: the test is
// marked as failed, but the calling slot carries on with its next statement.
void TestXtreamMapping::compareWithDocument(const QByteArray& body)
{
    const QJsonDocument document = XtreamMapping::documentFromJson(body);
    QCOMPARE(
        describe(XtreamMapping::categoriesFromJson(body)), describe(XtreamMapping::categoriesFromDocument(document)));
    // Each kind takes different members from the same body, series for instance using
    // "last_modified" and "cover", so agreement for one kind says little about the others.
    for (const MediaType kind : { MediaType::Live, MediaType::Movie, MediaType::Series }) {
        QCOMPARE(describe(XtreamMapping::entriesFromJson(body, kind)),
            describe(XtreamMapping::entriesFromDocument(document, kind)));
    }
}

MIROVO_TEST_CORE_MAIN(TestXtreamMapping)
#include "tst_xtreammapping.moc"
