/*
 * Flattens what the parser returns into tab-separated lines of printable ASCII and compares them
 * with a stored text file. Each data row pairs a playlist's bytes with the path of its recording.
 * The test parses the bytes, passes the result through recordLines() and either writes the lines
 * out or checks them. When checking, it then parses the same playlist as decoded text, which has
 * to give the same lines. On a mismatch, firstDifference() narrows the message down to one line
 * and, where it can, one field.
 */
#include "providers/m3uparser.h"
#include "support/m3uplaylistmaker.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTest>

// The parser's results on the fixture playlists and on hostile generated ones, compared field by
// field with results recorded in tests/fixtures/m3u/recorded. A change of the parser's speed or
// memory must leave them exactly as they are; a change of what it reads means recording them
// anew (MIROVO_RECORD_M3U_RESULTS=1 writes the files) and reviewing the difference.

namespace {

// Seeds run from 1 to this number and each has its own recording, so raising it makes the new rows
// fail until their files are written.
constexpr int generatedPlaylists = 40;
// Longer fields are recorded by their length, digest and start.
constexpr qsizetype longestRecordedField = 240;

QString printable(QStringView text)
{
    QString result;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\')
            result += c;
        else
            result += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
    }
    return result;
}

// Null and empty strings count as equal, as everywhere else in the program.
QString field(const QString& text)
{
    if (text.size() <= longestRecordedField)
        return printable(text);
    // The digest covers the whole text, two bytes a unit, so a change after the 40 units shown is
    // still noticed. A text of 240 units is written in full, one of 241 as a digest.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), QCryptographicHash::Sha1);
    // The last two values go in with one arg() call, so a %1 or %2 inside the playlist's text is
    // not taken for a place marker.
    return QStringLiteral("<%1 units, sha1 %2, from %3>")
        .arg(text.size())
        .arg(QString::fromLatin1(digest.toHex()), printable(QStringView(text).first(40)));
}

QString field(double number)
{
    // Seventeen significant digits tell any two different doubles apart; 0.1 is written as
    // 0.10000000000000001.
    return QString::number(number, 'g', 17);
}

// Must keep the order of the fields in record(), because firstDifference() finds a name here by
// its position.
const QStringList itemFields { QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("name"),
    QStringLiteral("categoryId"), QStringLiteral("iconUrl"), QStringLiteral("containerExtension"),
    QStringLiteral("streamUrl"), QStringLiteral("rating"), QStringLiteral("addedAt"), QStringLiteral("userAgent"),
    QStringLiteral("referrer"), QStringLiteral("radio"), QStringLiteral("guideId"), QStringLiteral("guideName"),
    QStringLiteral("guideShiftHours"), QStringLiteral("catchupMode"), QStringLiteral("catchupDays"),
    QStringLiteral("catchupSource"), QStringLiteral("catchupCorrectionHours") };

QString record(const MediaItem& item)
{
    const QStringList fields { QString::number(int(item.type)), field(item.id), field(item.name),
        field(item.categoryId), field(item.iconUrl), field(item.containerExtension), field(item.streamUrl),
        field(item.rating), QString::number(item.addedAt), field(item.userAgent), field(item.referrer),
        QString::number(int(item.radio)), field(item.guideId), field(item.guideName), field(item.guideShiftHours),
        field(item.catchupMode), QString::number(item.catchupDays), field(item.catchupSource),
        field(item.catchupCorrectionHours) };
    return QStringLiteral("item\t") + fields.join(QLatin1Char('\t'));
}

// One line a record: the channels, then the categories, the refused headers and the guide addresses.
QStringList recordLines(const M3uParser::Result& result)
{
    // Lines are compared by position, so the order of records within each list counts as part of
    // the result.
    QStringList lines;
    for (const MediaItem& item : result.items)
        lines << record(item);
    for (const Category& category : result.categories)
        lines << QStringLiteral("category\t") + field(category.id) + QLatin1Char('\t') + field(category.name);
    for (const M3uParser::RejectedHeader& rejected : result.rejectedHeaders)
        lines << QStringLiteral("rejected\t") + field(rejected.entryName) + QLatin1Char('\t') + field(rejected.header);
    for (const QString& url : result.guideUrls)
        lines << QStringLiteral("guide\t") + field(url);
    return lines;
}

// The first difference, with the name of the field that differs.
QString firstDifference(const QStringList& actual, const QStringList& recorded)
{
    // Runs to the end of the longer list; value() gives an empty string past the end of the
    // shorter one, so a missing or extra line is reported as well.
    for (qsizetype i = 0; i < qMax(actual.size(), recorded.size()); ++i) {
        const QString got = actual.value(i);
        const QString want = recorded.value(i);
        if (got == want)
            continue;
        const QStringList gotFields = got.split(QLatin1Char('\t'));
        const QStringList wantFields = want.split(QLatin1Char('\t'));
        for (qsizetype f = 0; f < qMin(gotFields.size(), wantFields.size()); ++f) {
            // Field 0 is the word "item", so field f has its name at f - 1: a difference in field
            // 2 is reported as "id".
            if (gotFields[f] != wantFields[f] && got.startsWith(QLatin1String("item")) && f > 0
                && f <= itemFields.size())
                return QStringLiteral("line %1, %2: got \"%3\", recorded \"%4\"")
                    .arg(i + 1)
                    .arg(itemFields[f - 1], gotFields[f], wantFields[f]);
        }
        return QStringLiteral("line %1: got \"%2\", recorded \"%3\"").arg(i + 1).arg(got, want);
    }
    return QString();
}

QString recordedPath(const QString& name)
{
    return TestEnv::fixturePath(QStringLiteral("m3u/recorded/") + name + QStringLiteral(".txt"));
}

QStringList fixturePlaylists()
{
    QStringList names;
    // The names are relative to the fixture folder, and a new .m3u file there becomes a test row
    // by itself, which needs a recording.
    for (const QString& file : QDir(TestEnv::fixturePath(QStringLiteral("m3u")))
                                   .entryList({ QStringLiteral("*.m3u") }, QDir::Files, QDir::Name))
        names << QStringLiteral("m3u/") + file;
    return names << QStringLiteral("xtream/get_m3u_plus.m3u");
}

} // namespace

class TestM3uRecordedResults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesRecordedResults_data();
    void matchesRecordedResults();
};

void TestM3uRecordedResults::matchesRecordedResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("recorded");

    for (const QString& fixture : fixturePlaylists()) {
        // Folder and last suffix are dropped, so playlists from different folders must not share a
        // base name, or they would share a recording.
        const QString name = QFileInfo(fixture).completeBaseName();
        QTest::newRow(qPrintable(name)) << TestEnv::readFixture(fixture) << recordedPath(name);
    }
    for (int seed = 1; seed <= generatedPlaylists; ++seed) {
        const QString name = QStringLiteral("hostile-%1").arg(seed);
        QTest::newRow(qPrintable(name)) << M3uPlaylistMaker::hostilePlaylist(quint64(seed)) << recordedPath(name);
    }
}

void TestM3uRecordedResults::matchesRecordedResults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, recorded);

    const QStringList lines = recordLines(M3uParser::parse(bytes));
    QFile file(recorded);
    // Being set is enough, whatever the value. Nothing is compared in this mode, and the folder
    // must exist, since QFile does not create it.
    if (qEnvironmentVariableIsSet("MIROVO_RECORD_M3U_RESULTS")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(recorded + QStringLiteral(" is missing")));
    // Skipping empty parts drops the one after the final line break, and lets a result without
    // records, stored as a lone line break, read back as an empty list. No record is lost, as each
    // line starts with its kind.
    const QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines == expected, qPrintable(firstDifference(lines, expected)));
    const QStringList fromText = recordLines(M3uParser::parse(QString::fromUtf8(bytes)));
    QVERIFY2(fromText == expected, qPrintable(QStringLiteral("text: ") + firstDifference(fromText, expected)));
}

MIROVO_TEST_CORE_MAIN(TestM3uRecordedResults)

#include "tst_m3urecordedresults.moc"
