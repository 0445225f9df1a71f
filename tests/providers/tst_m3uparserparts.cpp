#include "m3uparsechecks.h"

#include "providers/m3uparser.h"
#include "support/m3uplaylistmaker.h"
#include "support/testmain.h"

#include <QHash>
#include <QObject>
#include <QTest>

#include <array>

// A large playlist is read in parts on several threads (where the machine has more than one core),
// and the texts of many records share blocks of memory: both must stay invisible in the result.

namespace {

using namespace M3uParseChecks;

// Megabytes of hostile playlists, those without a huge entry, each followed by plain entries:
// groups used in every part, #EXTM3U lines and byte order marks inside the text, entries cut off
// where a part ends.
QByteArray largeHostilePlaylist()
{
    QByteArray playlist;
    for (quint64 seed = 1; playlist.size() < 3 * (1 << 20); ++seed) {
        const QByteArray hostile = M3uPlaylistMaker::hostilePlaylist(seed);
        if (hostile.size() > 8192)
            continue;
        playlist += hostile + (seed % 3 == 0 ? "\r" : "\n");
        const QByteArray group = "Group " + QByteArray::number(seed % 7);
        for (int i = 0; i < 100; ++i) {
            playlist += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"" + group + "\",Channel "
                + QByteArray::number(i) + "\nhttp://tv.example.invalid/" + QByteArray::number(seed) + '/'
                + QByteArray::number(i) + ".ts\n";
        }
    }
    return playlist;
}

const QByteArray oneChannel(
    "#EXTINF:-1 tvg-id=\"one.de\" tvg-name=\"Eins\" tvg-logo=\"http://logo.example.invalid/1.png\""
    ",One\nhttp://tv.example.invalid/1.ts\n");

using TextField = QString MediaItem::*;
constexpr std::array<TextField, 5> recordTexts { &MediaItem::id, &MediaItem::name, &MediaItem::iconUrl,
    &MediaItem::guideId, &MediaItem::guideName };

} // namespace

class TestM3uParserParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void partsReadAsTheWhole();
    void groupsThatReadAlikeAreOne();
    void recordTextsChangeAlone();
    void lastRecordTextOutlivesTheOthers();
};

void TestM3uParserParts::partsReadAsTheWhole()
{
    const M3uParser::Result result = parseLikeReference(largeHostilePlaylist());
    QVERIFY(result.items.size() > 20000);
    // A group first used in an earlier part gives its string to the channels of later ones.
    QHash<QString, const QChar*> groupData;
    for (const Category& category : result.categories)
        groupData.insert(category.id, category.id.constData());
    QCOMPARE(groupData.size(), result.categories.size());
    for (const MediaItem& item : result.items)
        QCOMPARE(item.categoryId.constData(), groupData.value(item.categoryId));
}

// Each invalid sequence reads as a replacement character, so different bytes can spell one title.
void TestM3uParserParts::groupsThatReadAlikeAreOne()
{
    const QByteArray playlist("#EXTINF:-1 group-title=\"\xff\",A\nhttp://a\n"
                              "#EXTINF:-1 group-title=\"\xfe\",B\nhttp://b\n"
                              "#EXTINF:-1 group-title=\"\xef\xbf\xbd\",C\nhttp://c\n"
                              "#EXTINF:-1 group-title=\"\xff\xff\",D\nhttp://d\n");
    const M3uParser::Result result = parseChecked(playlist);
    QCOMPARE(categoryNames(result), (QStringList { QStringLiteral("\ufffd"), QStringLiteral("\ufffd\ufffd") }));
    QCOMPARE(result.items.at(1).categoryId.constData(), result.categories.at(0).id.constData());
}

// A change to one text of a record leaves its other texts, and every copy, as they were.
void TestM3uParserParts::recordTextsChangeAlone()
{
    const MediaItem parsed = M3uParser::parse(oneChannel).items.value(0);
    QCOMPARE(parsed.guideName, QStringLiteral("Eins"));
    for (const TextField changed : recordTexts) {
        MediaItem item = parsed;
        const QString before = item.*changed;
        (item.*changed).append(QStringLiteral(" and more text than there was room for"));
        (item.*changed).prepend(u'>');
        (item.*changed).replace(1, 2, QStringLiteral("~"));
        for (const TextField other : recordTexts) {
            QCOMPARE(parsed.*other, M3uParser::parse(oneChannel).items.value(0).*other);
            if (other != changed)
                QCOMPARE(item.*other, parsed.*other);
        }
        QCOMPARE(item.*changed,
            QStringLiteral(">~") + before.mid(2) + QStringLiteral(" and more text than there was room for"));
    }
}

// The text that outlives the others in its block may grow into the room they left.
void TestM3uParserParts::lastRecordTextOutlivesTheOthers()
{
    for (const TextField kept : recordTexts) {
        QString text;
        {
            const M3uParser::Result result = M3uParser::parse(oneChannel);
            text = result.items.value(0).*kept;
        }
        const QString expected = text + QString(300, u'x');
        for (int i = 0; i < 300; ++i)
            text.append(u'x');
        text.squeeze();
        QCOMPARE(text, expected);
    }
}

MIROVO_TEST_CORE_MAIN(TestM3uParserParts)

#include "tst_m3uparserparts.moc"
