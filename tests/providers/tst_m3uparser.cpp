/*
 * Checks M3uParser by feeding it small playlists, fixture files, damaged bytes and very large
 * input, and comparing what comes out with expected values. Most tests are pairs: a _data slot
 * fills a table and the slot of the same name runs once for each row. Results are flattened to
 * strings joined by bars, so one comparison covers several fields and a failure prints readable
 * text. Most inputs go through parseChecked, while the string-sharing test and the randomised one
 * call the parser directly. The randomised test comes last and holds the parser against
 * M3uReference on thousands of edited playlists.
 */
#include "m3uparsechecks.h"

#include "core/streamheaders.h"
#include "providers/m3uparser.h"
#include "support/testmain.h"

#include <QByteArrayList>
#include <QObject>
#include <QRandomGenerator>
#include <QTest>

namespace {

using namespace M3uParseChecks;

// A channel's guide and archive fields as "radio|guideId|guideName|shift|mode|days|source|correction".
QString describeGuide(const MediaItem& item)
{
    // Eight fields are joined by seven bars, and empty ones keep their place. An entry that states
    // nothing therefore reads "|||0||0||0": three empty texts, shift 0, no mode, 0 days, no
    // source, correction 0.
    return QStringList { item.radio ? QStringLiteral("radio") : QString(), item.guideId, item.guideName,
        QString::number(item.guideShiftHours), item.catchupMode, QString::number(item.catchupDays), item.catchupSource,
        QString::number(item.catchupCorrectionHours) }
        .join(QLatin1Char('|'));
}

// Decoding happens here, so callers get text in which a leading byte order mark is already gone
// and invalid bytes have become replacement characters.
QString fixtureText(const QString& name)
{
    return QString::fromUtf8(TestEnv::readFixture(QStringLiteral("m3u/") + name));
}

// A playlist that exercises pairing, comments, blank lines and groups, joined with `lineEnd`.
QString mixedPlaylist(const QString& lineEnd)
{
    // The option line and the empty line sit between the first entry and its address, and a line
    // of blanks does the same for the second. Groups come up in the order B, A, none, which is
    // neither alphabetical nor grouped. The last line gets no line end, since join only writes
    // between lines.
    const QStringList lines {
        QStringLiteral("#EXTM3U url-tvg=\"http://epg.example.invalid/guide.xml\""),
        QStringLiteral("#EXTINF:-1 tvg-id=\"one\" group-title=\"B\",One"),
        QStringLiteral("#EXTVLCOPT:http-user-agent=Player"),
        QString(),
        QStringLiteral("http://tv.example.invalid/1.ts"),
        QStringLiteral("#EXTINF:-1 group-title=\"A\" tvg-logo=\"http://logo.example.invalid/2.png\",Two"),
        QStringLiteral("   "),
        QStringLiteral("http://tv.example.invalid/2.ts"),
        QStringLiteral("#EXTINF:-1,Three"),
        QStringLiteral("http://tv.example.invalid/3.ts"),
    };
    return lines.join(lineEnd);
}

// The bytes of a literal, NUL bytes included.
template <qsizetype N> QByteArray bytesOf(const char (&literal)[N])
{
    // The length is passed explicitly because a constructor that takes only a pointer would stop
    // at the first NUL. N counts the terminator that the compiler adds, hence N - 1.
    return QByteArray(literal, N - 1);
}

QString repeated(QChar c, qsizetype count)
{
    return QString(count, c);
}

} // namespace

class TestM3uParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesEntries_data();
    void parsesEntries();
    void lineEndingsGiveTheSameResult_data();
    void lineEndingsGiveTheSameResult();
    void fixtures_data();
    void fixtures();
    void requestHeaders_data();
    void requestHeaders();
    void guideAndArchive_data();
    void guideAndArchive();
    void guideUrls_data();
    void guideUrls();
    void hostileText_data();
    void hostileText();
    void byteOrderMark_data();
    void byteOrderMark();
    void hugeLines_data();
    void hugeLines();
    void hundredThousandGroups();
    void sharesStrings();
    void matchesReferenceOnMutatedPlaylists();
};

void TestM3uParser::parsesEntries_data()
{
    // Each expected item reads "name|group|logo|address". Categories are a column of their own
    // because their order and their number are part of the result.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("categories");

    const QString url = QStringLiteral("http://tv.example.invalid/1.ts");
    const QString url2 = QStringLiteral("http://tv.example.invalid/2.ts");
    const QString url3 = QStringLiteral("http://tv.example.invalid/3.ts");

    QTest::newRow("empty") << QString() << QStringList() << QStringList();
    QTest::newRow("only directives and comments")
        << QStringLiteral("#EXTM3U\n#EXTVLCOPT:x=y\n# a comment\n\n#KODIPROP:a=b\n") << QStringList() << QStringList();
    QTest::newRow("basic entry")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 tvg-logo=\"http://logo.example.invalid/1.png\" group-title=\"News\","
                          "Channel One\n")
            + url
        << QStringList { QStringLiteral("Channel One|News|http://logo.example.invalid/1.png|") + url }
        << QStringList { QStringLiteral("News") };
    // A missing comma and an empty title are different cases: without a comma the entry is kept as
    // Unnamed, while a comma with nothing after it, in the next row, drops the entry and its
    // address.
    QTest::newRow("no comma is unnamed") << QStringLiteral("#EXTINF:-1 group-title=\"G\"\n") + url
                                         << QStringList { QStringLiteral("Unnamed|G||") + url }
                                         << QStringList { QStringLiteral("G") };
    QTest::newRow("trailing comma drops the entry")
        << QStringLiteral("#EXTINF:-1 group-title=\"G\",\n") + url << QStringList() << QStringList();
    // The title is trimmed before it is tested for emptiness, so blanks and a tab after the comma
    // count as no title.
    QTest::newRow("comma and blanks drop the entry")
        << QStringLiteral("#EXTINF:-1,  \t\n") + url << QStringList() << QStringList();
    // The title starts after the last comma of the line, wherever that is. "News, Weather " thus
    // gives Weather, and the commas inside quoted values do no harm because a later one follows
    // them.
    QTest::newRow("only the last comma counts")
        << QStringLiteral("#EXTINF:-1 tvg-name=\"a,b\" group-title=\"x,y\",News, Weather \n") + url
        << QStringList { QStringLiteral("Weather|x,y||") + url } << QStringList { QStringLiteral("x,y") };
    // The entry stays pending across anything that is blank or starts with a hash, so the address
    // six lines further down still belongs to it.
    QTest::newRow("blank and comment lines keep the pair")
        << QStringLiteral("#EXTINF:-1,One\n\n \t \n#EXTVLCOPT:http-referrer=x\n#KODIPROP:k=v\n# note\n") + url
        << QStringList { QStringLiteral("One|Uncategorized||") + url }
        << QStringList { QStringLiteral("Uncategorized") };
    QTest::newRow("url before any entry is ignored") << url + QStringLiteral("\n#EXTINF:-1,One\n") + url2
                                                     << QStringList { QStringLiteral("One|Uncategorized||") + url2 }
                                                     << QStringList { QStringLiteral("Uncategorized") };
    // An address uses up the pending entry. The second one finds nothing to pair with and is
    // skipped, just like an address that comes before the first entry.
    QTest::newRow("second url after one entry is ignored")
        << QStringLiteral("#EXTINF:-1,One\n") + url + QLatin1Char('\n') + url2
        << QStringList { QStringLiteral("One|Uncategorized||") + url }
        << QStringList { QStringLiteral("Uncategorized") };
    // The second entry line replaces the pending one completely. Neither the group Lost nor the
    // logo L may leak into the channel named Second, and Lost must not appear among the
    // categories.
    QTest::newRow("entry without url is replaced")
        << QStringLiteral("#EXTINF:-1 group-title=\"Lost\" tvg-logo=\"L\",First\n#EXTINF:-1,Second\n") + url
        << QStringList { QStringLiteral("Second|Uncategorized||") + url }
        << QStringList { QStringLiteral("Uncategorized") };
    // The untitled line is no channel itself, but it still clears the pending First. Otherwise the
    // address would be paired with an entry it does not follow.
    QTest::newRow("untitled entry discards the pending one")
        << QStringLiteral("#EXTINF:-1,First\n#EXTINF:-1,\n") + url << QStringList() << QStringList();
    // An empty group title counts as no group, and so does one in single quotes, because only
    // double quotes delimit a value. The fallback category is listed where it is first needed,
    // here after B, and the third entry reuses it.
    QTest::newRow("uncategorized at its first use")
        << QStringLiteral("#EXTINF:-1 group-title=\"B\",One\n") + url
            + QStringLiteral("\n#EXTINF:-1 group-title=\"\",Two\n") + url2
            + QStringLiteral("\n#EXTINF:-1 group-title='A',Three\n") + url3
        << QStringList { QStringLiteral("One|B||") + url, QStringLiteral("Two|Uncategorized||") + url2,
               QStringLiteral("Three|Uncategorized||") + url3 }
        << QStringList { QStringLiteral("B"), QStringLiteral("Uncategorized") };
    QTest::newRow("groups in first-use order")
        << QStringLiteral("#EXTINF:-1 group-title=\"B\",One\n") + url
            + QStringLiteral("\n#EXTINF:-1 group-title=\"A\",Two\n") + url2
            + QStringLiteral("\n#EXTINF:-1 group-title=\"B\",Three\n") + url3
        << QStringList { QStringLiteral("One|B||") + url, QStringLiteral("Two|A||") + url2,
               QStringLiteral("Three|B||") + url3 }
        << QStringList { QStringLiteral("B"), QStringLiteral("A") };
    // Titles are compared without folding case or trimming blanks, so three titles that look alike
    // give three categories.
    QTest::newRow("group titles compared exactly")
        << QStringLiteral("#EXTINF:-1 group-title=\"News\",One\n") + url
            + QStringLiteral("\n#EXTINF:-1 group-title=\"news\",Two\n") + url2
            + QStringLiteral("\n#EXTINF:-1 group-title=\" News\",Three\n") + url3
        << QStringList { QStringLiteral("One|News||") + url, QStringLiteral("Two|news||") + url2,
               QStringLiteral("Three| News||") + url3 }
        << QStringList { QStringLiteral("News"), QStringLiteral("news"), QStringLiteral(" News") };
    QTest::newRow("tag in any letter case")
        << QStringLiteral("#extinf:-1,One\n") + url + QStringLiteral("\n#ExtInf:0 group-title=\"G\",Two\n") + url2
        << QStringList { QStringLiteral("One|Uncategorized||") + url, QStringLiteral("Two|G||") + url2 }
        << QStringList { QStringLiteral("Uncategorized"), QStringLiteral("G") };
    // One letter short, the line is an ordinary comment. The address after it then has no entry
    // and yields nothing.
    QTest::newRow("tag needs all its letters")
        << QStringLiteral("#EXTIN,One\n") + url << QStringList() << QStringList();
    QTest::newRow("attribute names are case-sensitive")
        << QStringLiteral("#EXTINF:-1 GROUP-TITLE=\"G\" TVG-LOGO=\"L\",One\n") + url
        << QStringList { QStringLiteral("One|Uncategorized||") + url }
        << QStringList { QStringLiteral("Uncategorized") };
    // The name must be followed directly by an equals sign and a double quote. A space around the
    // equals sign or a bare value means the attribute is not there.
    QTest::newRow("attribute needs equals and quote")
        << QStringLiteral("#EXTINF:-1 group-title = \"G\" tvg-logo=L,One\n") + url
        << QStringList { QStringLiteral("One|Uncategorized||") + url }
        << QStringList { QStringLiteral("Uncategorized") };
    // The name is found inside longer names as well, and the first hit wins: xgroup-title supplies
    // X before the real group-title is reached, and my-tvg-logo supplies the logo.
    QTest::newRow("attribute name is not anchored")
        << QStringLiteral("#EXTINF:-1 xgroup-title=\"X\" group-title=\"G\" my-tvg-logo=\"L\",One\n") + url
        << QStringList { QStringLiteral("One|X|L|") + url } << QStringList { QStringLiteral("X") };
    // Attributes are searched for in the whole line, title included, yet the title is not
    // shortened by what was found in it.
    QTest::newRow("attribute found after the comma")
        << QStringLiteral("#EXTINF:-1,One group-title=\"G\"\n") + url
        << QStringList { QStringLiteral("One group-title=\"G\"|G||") + url } << QStringList { QStringLiteral("G") };
    // A backslash does not escape the quote after it. The group value ends there as two blanks, A
    // and the backslash, and the logo that follows is read normally. Group and logo keep their
    // blanks, unlike the guide id and name further down.
    QTest::newRow("attribute value untrimmed, up to the next quote")
        << QStringLiteral("#EXTINF:-1 group-title=\"  A\\\" tvg-logo=\" L \",One\n") + url
        << QStringList { QStringLiteral("One|  A\\| L |") + url } << QStringList { QStringLiteral("  A\\") };
    // With no closing quote the group has no value at all, rather than one that runs to the end of
    // the line. The title is still found after the last comma.
    QTest::newRow("unterminated attribute value")
        << QStringLiteral("#EXTINF:-1 tvg-logo=\"L\" group-title=\"News,One\n") + url
        << QStringList { QStringLiteral("One|Uncategorized|L|") + url }
        << QStringList { QStringLiteral("Uncategorized") };
    QTest::newRow("attributes without spaces")
        << QStringLiteral(
               "#EXTINF:-1 tvg-id=\"\"tvg-logo=\"L\"tvg-shift=\"\"group-title=\"G\":http-referrer=\"\",One\n")
            + url
        << QStringList { QStringLiteral("One|G|L|") + url } << QStringList { QStringLiteral("G") };
    // Trimming covers Unicode white space and not only ASCII: no-break space, ideographic space,
    // em space and line separator all vanish from the ends of lines and from the title.
    QTest::newRow("unicode white space trimmed")
        << QStringLiteral("\t\u00a0#EXTINF:-1 group-title=\"G\",\u3000One\u2003\t\n\u2028 ") + url
            + QStringLiteral(" \t\u00a0")
        << QStringList { QStringLiteral("One|G||") + url } << QStringList { QStringLiteral("G") };
    QTest::newRow("any text counts as url") << QStringLiteral("#EXTINF:-1,One\nrelative/path.ts")
                                            << QStringList { QStringLiteral("One|Uncategorized||relative/path.ts") }
                                            << QStringList { QStringLiteral("Uncategorized") };
    // Items are not merged by address or name, so two channels may share the same id.
    QTest::newRow("duplicate urls kept") << QStringLiteral("#EXTINF:-1,One\n") + url
            + QStringLiteral("\n#EXTINF:-1,One\n") + url
                                         << QStringList { QStringLiteral("One|Uncategorized||") + url,
                                                QStringLiteral("One|Uncategorized||") + url }
                                         << QStringList { QStringLiteral("Uncategorized") };
}

void TestM3uParser::parsesEntries()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(QStringList, categories);

    const M3uParser::Result result = parseChecked(text);
    QCOMPARE(describeItems(result), items);
    QCOMPARE(categoryNames(result), categories);
}

void TestM3uParser::lineEndingsGiveTheSameResult_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("LF") << mixedPlaylist(QStringLiteral("\n"));
    QTest::newRow("CR LF") << mixedPlaylist(QStringLiteral("\r\n"));
    QTest::newRow("CR") << mixedPlaylist(QStringLiteral("\r"));
    // If LF and CR count here as two line ends, the empty line between them changes nothing,
    // because blank lines do not break a pair.
    QTest::newRow("LF CR") << mixedPlaylist(QStringLiteral("\n\r"));
    QString mixed = mixedPlaylist(QStringLiteral("\n"));
    // The loop rewrites LF as CR LF, CR and LF in turn, with n counting the replacements. The size
    // is read again on each pass because a two-character ending makes the text longer.
    for (qsizetype i = 0, n = 0; i < mixed.size(); ++i) {
        if (mixed[i] == u'\n') {
            static const QString ends[] = { QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n") };
            mixed.replace(i, 1, ends[n++ % 3]);
            // This steps over the LF of a CR LF just written. Without it the next pass would take
            // that LF for an original line end and replace it again.
            ++i;
        }
    }
    QTest::newRow("mixed") << mixed;
}

void TestM3uParser::lineEndingsGiveTheSameResult()
{
    QFETCH(QString, text);
    const M3uParser::Result result = parseChecked(text);
    // The same expectation serves every row, since the line end is the only thing that differs
    // between them.
    const QStringList expected { QStringLiteral("One|B||http://tv.example.invalid/1.ts"),
        QStringLiteral("Two|A|http://logo.example.invalid/2.png|http://tv.example.invalid/2.ts"),
        QStringLiteral("Three|Uncategorized||http://tv.example.invalid/3.ts") };
    QCOMPARE(describeItems(result), expected);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the list at its commas into further macro arguments.
    QCOMPARE(categoryNames(result),
        (QStringList { QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Uncategorized") }));
}

void TestM3uParser::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("categories");
    // Only one channel of each playlist is compared in detail, the one at this zero-based
    // position. The count and the category list cover the rest of the file.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("urlEnd");

    const QString playerOptions = QStringLiteral("crlf-player-options.m3u");
    const QString kodi = QStringLiteral("kodi-dash.m3u");
    const QString unspaced = QStringLiteral("unspaced-attributes.m3u");
    const QString pipes = QStringLiteral("pipe-options.m3u");
    // Shared by both rows for this fixture, which inspect different channels of the same parse
    // result and so must agree on count and categories.
    const QStringList unspacedGroups { QStringLiteral("Cinema"), QStringLiteral("General"),
        QStringLiteral("Undefined") };
    const QString uncategorized = QStringLiteral("Uncategorized");

    QTest::newRow("CR LF, player options")
        << playerOptions << 11 << QStringList { uncategorized } << 5 << QStringLiteral("Fjord TV (1080p) [Geo-blocked]")
        << uncategorized << QString() << QStringLiteral("https://media.example.invalid/fjord/hls/master.m3u8");
    QTest::newRow("Kodi properties") << kodi << 8
                                     << QStringList { QStringLiteral("Main channels"),
                                            QStringLiteral("Special interest"), QStringLiteral("Children / Youth") }
                                     << 7 << QStringLiteral("Pebble") << QStringLiteral("Children / Youth")
                                     << QStringLiteral("https://media.example.invalid/logos/tv/pebble.png")
                                     << QStringLiteral(
                                            "http://media.example.invalid/dash/live/7734/pebble_xx/manifest.mpd");
    // The last #EXTINF line of this playlist has no URL line and gives no channel.
    QTest::newRow("attributes without spaces")
        << unspaced << 15 << unspacedGroups << 0 << QStringLiteral("Reel Street Comedy (720p)")
        << QStringLiteral("Cinema") << QStringLiteral("https://media.example.invalid/r7Kq2Lm.png")
        << QStringLiteral("&sid={SESSION_ID}&appStoreUrl=&terminate=false");
    // The title needs fromUtf8 because it holds characters outside ASCII, and it proves that the
    // file's bytes were decoded as UTF-8.
    QTest::newRow("UTF-8 titles") << unspaced << 15 << unspacedGroups << 2
                                  << QString::fromUtf8("青石综合 (576p) [Not 24/7]") << QStringLiteral("Undefined")
                                  << QString()
                                  << QStringLiteral("http://media.example.invalid/tslive/Q4nT7aB/hls/live_sd.m3u8");
    QTest::newRow("pipe options in urls")
        << pipes << 10 << QStringList { QStringLiteral("Regional") } << 0 << QStringLiteral("Atlas 24 (2)")
        << QStringLiteral("Regional") << QString() << QStringLiteral("Q==");
}

void TestM3uParser::fixtures()
{
    QFETCH(QString, file);
    QFETCH(int, count);
    QFETCH(QStringList, categories);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, logo);
    QFETCH(QString, urlEnd);

    const M3uParser::Result result = parseChecked(fixtureText(file));
    QCOMPARE(result.items.size(), qsizetype(count));
    QCOMPARE(categoryNames(result), categories);
    const MediaItem& item = result.items.at(index);
    QCOMPARE(item.name, name);
    QCOMPARE(item.categoryId, group);
    QCOMPARE(item.iconUrl, logo);
    // Addresses are compared by their ending, which keeps the long ones short in the table. The
    // full address is printed on failure, since a plain check would report only that it was false.
    QVERIFY2(item.streamUrl.endsWith(urlEnd), qPrintable(item.streamUrl));
}

void TestM3uParser::requestHeaders_data()
{
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<QStringList>("rejected");

    // Rows prepend this to an address or to option lines. The entry is named One, which is the
    // name the rejected column refers to.
    const QString entry = QStringLiteral("#EXTINF:-1,One\n");
    const QString url = QStringLiteral("http://tv.example.invalid/s.m3u8");
    QTest::newRow("none") << entry + url << url << QString() << QString() << QStringList();
    // Values are percent-decoded: %2F becomes a slash and %20 a space. The address is cut at the
    // bar, so none of the options remain in it.
    QTest::newRow("pipe suffix, percent-decoded")
        << entry + url + QStringLiteral("|User-Agent=Mozilla%2F5.0%20(X11)&Referer=http://site.example.invalid/") << url
        << QStringLiteral("Mozilla/5.0 (X11)") << QStringLiteral("http://site.example.invalid/") << QStringList();
    // Decoding bytes as UTF-8 drops a leading byte order mark, so a value sent through that step
    // without need would lose its first character.
    QTest::newRow("pipe value without escapes kept as written")
        << entry + url + QStringLiteral("|Referer=") + QChar(QChar::ByteOrderMark) + QStringLiteral("r") << url
        << QString() << QString(QChar(QChar::ByteOrderMark)) + QStringLiteral("r") << QStringList();
    // The blank before the bar is trimmed from the address. Origin is neither used nor reported as
    // rejected, because only the two known headers are looked at.
    QTest::newRow("pipe names in any case, other names kept out")
        << entry + url + QStringLiteral(" |user-agent=ua&REFERRER=ref&Origin=o") << url << QStringLiteral("ua")
        << QStringLiteral("ref") << QStringList();
    QTest::newRow("pipe pairs joined by pipes, the last wins")
        << entry + url + QStringLiteral("|User-Agent=A/1|User-Agent=A/2") << url << QStringLiteral("A/2") << QString()
        << QStringList();
    QTest::newRow("EXTVLCOPT lines") << entry
            + QStringLiteral("#EXTVLCOPT:http-user-agent=VLC/3\r\n#EXTVLCOPT:http-referrer=http://r/\n") + url
                                     << url << QStringLiteral("VLC/3") << QStringLiteral("http://r/") << QStringList();
    QTest::newRow("EXTVLCOPT referer with one r")
        << entry + QStringLiteral("#EXTVLCOPT:HTTP-REFERER=http://r1/\n") + url << url << QString()
        << QStringLiteral("http://r1/") << QStringList();
    // The first three options would have a player write files. They are skipped without a report,
    // and the last one shows that an option name must match in full and not just by its beginning.
    QTest::newRow("EXTVLCOPT engine options are ignored") << entry
            + QStringLiteral("#EXTVLCOPT:sout=#file{dst=/tmp/x.ts}\n#EXTVLCOPT:input-record-path=/tmp\n"
                             "#EXTVLCOPT:demux-dump-file=/tmp/d\n#EXTVLCOPT:http-user-agent-x=no\n")
            + url << url << QString() << QString() << QStringList();
    QTest::newRow("EXTINF attributes") << QStringLiteral("#EXTINF:-1 user-agent=\"UA/1\" referrer=\"http://a/\",One\n")
            + url << url << QStringLiteral("UA/1")
                                       << QStringLiteral("http://a/") << QStringList();
    QTest::newRow("EXTINF http- attributes")
        << QStringLiteral("#EXTINF:-1 http-user-agent=\"UA/2\" http-referrer=\"http://b/\",One\n") + url << url
        << QStringLiteral("UA/2") << QStringLiteral("http://b/") << QStringList();
    QTest::newRow("playlist defaults") << QStringLiteral(
                                              "#EXTM3U user-agent=\"Default/1\" http-referrer=\"http://d/\"\n")
            + entry + url << url << QStringLiteral("Default/1")
                                       << QStringLiteral("http://d/") << QStringList();
    // The header line counts only before the first entry. Here it follows a finished channel, so
    // the second channel gets no user agent from it.
    QTest::newRow("an #EXTM3U line after the first entry sets no defaults")
        << entry + QStringLiteral("http://x.invalid/0\n#EXTM3U user-agent=\"Late/1\"\n") + entry + url << url
        << QString() << QString() << QStringList();
    // Each header is settled separately. The user agent is stated in four places and the one on
    // the address wins; the referrer is not stated there, so the entry's own attribute beats the
    // playlist default.
    QTest::newRow("nearest statement wins")
        << QStringLiteral("#EXTM3U user-agent=\"Default/1\" referrer=\"http://d/\"\n"
                          "#EXTINF:-1 user-agent=\"Attr/1\" referrer=\"http://a/\",One\n"
                          "#EXTVLCOPT:http-user-agent=Opt/1\n")
            + url + QStringLiteral("|User-Agent=Pipe/1")
        << url << QStringLiteral("Pipe/1") << QStringLiteral("http://a/") << QStringList();
    // The value is checked after decoding, when %0D%0A has become a real line break. It is dropped
    // whole rather than cut at the break, and the Referer beside it is unaffected.
    QTest::newRow("line break smuggled into the pipe")
        << entry + url + QStringLiteral("|User-Agent=UA%0D%0AX-Evil: 1&Referer=http://ok/") << url << QString()
        << QStringLiteral("http://ok/") << QStringList { QStringLiteral("One User-Agent") };
    // The report uses the header's name, Referer, and not the spelling of the option that supplied
    // the value.
    QTest::newRow("control character in an option")
        << entry + QStringLiteral("#EXTVLCOPT:http-referrer=http://x/\x01\n") + url << url << QString() << QString()
        << QStringList { QStringLiteral("One Referer") };
    // One character above the limit rejects the whole value instead of shortening it. The next row
    // uses exactly maxHeaderValueLength characters and passes, which fixes the limit as inclusive.
    QTest::newRow("value too long") << entry + url + QStringLiteral("|User-Agent=")
            + repeated(QLatin1Char('a'), maxHeaderValueLength + 1)
                                    << url << QString() << QString()
                                    << QStringList { QStringLiteral("One User-Agent") };
    QTest::newRow("longest value passes")
        << entry + url + QStringLiteral("|User-Agent=") + repeated(QLatin1Char('a'), maxHeaderValueLength) << url
        << repeated(QLatin1Char('a'), maxHeaderValueLength) << QString() << QStringList();
    // The first channel takes the option, and the second starts with none. The check looks at the
    // last item, so a value left over from the first would show up here.
    QTest::newRow("options belong to their own entry") << entry + QStringLiteral("#EXTVLCOPT:http-user-agent=First\n")
            + QStringLiteral("http://x.invalid/0\n") + entry
            + url << url << QString() << QString() << QStringList();
}

// The options an entry gives for its requests, and the address without them.
void TestM3uParser::requestHeaders()
{
    QFETCH(QString, playlist);
    QFETCH(QString, url);
    QFETCH(QString, userAgent);
    QFETCH(QString, referrer);
    QFETCH(QStringList, rejected);

    const M3uParser::Result result = parseChecked(playlist);
    // This has to come before constLast, which must not be called on an empty list. The last item
    // is the one checked because some rows put another channel in front of it.
    QVERIFY(!result.items.isEmpty());
    const MediaItem& item = result.items.constLast();
    QCOMPARE(item.streamUrl, url);
    // The id must equal the address without its options, not the line as it was written.
    QCOMPARE(item.id, url);
    QCOMPARE(item.userAgent, userAgent);
    QCOMPARE(item.referrer, referrer);
    // Each report is flattened to "entry header", as in "One User-Agent", so that the list is
    // compared in order and a surplus report fails as well.
    QStringList rejectedText;
    for (const M3uParser::RejectedHeader& header : result.rejectedHeaders)
        rejectedText << header.entryName + QLatin1Char(' ') + header.header;
    QCOMPARE(rejectedText, rejected);
}

void TestM3uParser::guideAndArchive_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("fields");

    const QString none;
    QTest::newRow("nothing stated") << none << none << QStringLiteral("|||0||0||0");
    QTest::newRow("radio") << none << QStringLiteral("radio=\"true\"") << QStringLiteral("radio|||0||0||0");
    // The value is trimmed and compared without regard to case, so " TRUE " is accepted.
    QTest::newRow("radio in capitals") << none << QStringLiteral("radio=\" TRUE \"")
                                       << QStringLiteral("radio|||0||0||0");
    QTest::newRow("radio false") << none << QStringLiteral("radio=\"false\"") << QStringLiteral("|||0||0||0");
    QTest::newRow("guide id and name, trimmed")
        << none << QStringLiteral("tvg-id=\" one.de \" tvg-name=\" Das Erste \"")
        << QStringLiteral("|one.de|Das Erste|0||0||0");
    QTest::newRow("negative fractional shift")
        << none << QStringLiteral("tvg-shift=\"-1.5\"") << QStringLiteral("|||-1.5||0||0");
    QTest::newRow("shift with a sign") << none << QStringLiteral("tvg-shift=\"+2\"") << QStringLiteral("|||2||0||0");
    // A shift out of range is discarded and not cut to the limit: 25 gives 0. The number of days
    // further down behaves differently.
    QTest::newRow("shift beyond a day") << none << QStringLiteral("tvg-shift=\"25\"") << QStringLiteral("|||0||0||0");
    QTest::newRow("shift not a number") << none << QStringLiteral("tvg-shift=\"2h\"") << QStringLiteral("|||0||0||0");
    QTest::newRow("catchup default") << none << QStringLiteral("catchup=\"default\"")
                                     << QStringLiteral("|||0|default|0||0");
    QTest::newRow("catchup append") << none << QStringLiteral("catchup=\"append\"")
                                    << QStringLiteral("|||0|append|0||0");
    QTest::newRow("catchup shift") << none << QStringLiteral("catchup=\"shift\"") << QStringLiteral("|||0|shift|0||0");
    QTest::newRow("catchup flussonic") << none << QStringLiteral("catchup=\"flussonic\"")
                                       << QStringLiteral("|||0|flussonic|0||0");
    // Several spellings, in any letter case, are folded into the single mode name flussonic, so
    // code that reads the mode has one value to compare with.
    QTest::newRow("catchup flussonic-hls")
        << none << QStringLiteral("catchup=\"flussonic-hls\"") << QStringLiteral("|||0|flussonic|0||0");
    QTest::newRow("catchup flussonic-ts")
        << none << QStringLiteral("catchup=\"Flussonic-TS\"") << QStringLiteral("|||0|flussonic|0||0");
    QTest::newRow("catchup fs") << none << QStringLiteral("catchup=\"fs\"") << QStringLiteral("|||0|flussonic|0||0");
    QTest::newRow("catchup xc") << none << QStringLiteral("catchup=\" XC \"") << QStringLiteral("|||0|xc|0||0");
    // A mode that isn't known becomes empty, but the days stated beside it are kept: mode and days
    // are read independently of each other.
    QTest::newRow("unknown mode") << none << QStringLiteral("catchup=\"vod\" catchup-days=\"3\"")
                                  << QStringLiteral("|||0||3||0");
    QTest::newRow("catchup-type") << none << QStringLiteral("catchup-type=\"append\"")
                                  << QStringLiteral("|||0|append|0||0");
    // Precedence goes by attribute name and not by position: catchup wins although catchup-type is
    // written first. The pair catchup-days and tvg-rec below follows the same rule.
    QTest::newRow("catchup before catchup-type")
        << none << QStringLiteral("catchup-type=\"append\" catchup=\"xc\"") << QStringLiteral("|||0|xc|0||0");
    QTest::newRow("catchup-days") << none << QStringLiteral("catchup=\"shift\" catchup-days=\"7\"")
                                  << QStringLiteral("|||0|shift|7||0");
    QTest::newRow("tvg-rec") << none << QStringLiteral("tvg-rec=\"3\"") << QStringLiteral("|||0||3||0");
    QTest::newRow("catchup-days before tvg-rec")
        << none << QStringLiteral("tvg-rec=\"3\" catchup-days=\"5\"") << QStringLiteral("|||0||5||0");
    // Too many days are cut to 365, whereas a negative number gives 0.
    QTest::newRow("days bounded") << none << QStringLiteral("catchup-days=\"100000\"")
                                  << QStringLiteral("|||0||365||0");
    QTest::newRow("negative days") << none << QStringLiteral("catchup-days=\"-2\"") << QStringLiteral("|||0||0||0");
    // One attribute sets two fields here: the mode becomes shift and the days become 2. With a
    // value of 0, two rows further down, it sets neither.
    QTest::newRow("timeshift means shift")
        << none << QStringLiteral("timeshift=\"2\"") << QStringLiteral("|||0|shift|2||0");
    QTest::newRow("timeshift of no days") << none << QStringLiteral("timeshift=\"0\"") << QStringLiteral("|||0||0||0");
    // The explicit mode wins, yet the 2 from timeshift still supplies the days, as nothing else
    // states them.
    QTest::newRow("catchup before timeshift")
        << none << QStringLiteral("timeshift=\"2\" catchup=\"default\"") << QStringLiteral("|||0|default|2||0");
    QTest::newRow("source and correction")
        << none << QStringLiteral("catchup-source=\" ?utc={utc}&lutc={lutc} \" catchup-correction=\"-0.5\"")
        << QStringLiteral("|||0||0|?utc={utc}&lutc={lutc}|-0.5");
    // A source with a control character is dropped entirely, as an over-long guide id is in the
    // next row. Neither is repaired or shortened.
    QTest::newRow("source with a control character")
        << none << QStringLiteral("catchup-source=\"?a=1\u0001\"") << QStringLiteral("|||0||0||0");
    QTest::newRow("over-long guide id") << none
                                        << QStringLiteral("tvg-id=\"") + repeated(u'i', maxHeaderValueLength + 1)
            + QStringLiteral("\"") << QStringLiteral("|||0||0||0");

    // Every field gets a value that differs from its empty state, so a default that fails to reach
    // the entry is visible in the result.
    const QString header = QStringLiteral("#EXTM3U radio=\"true\" tvg-id=\"d\" tvg-name=\"D\" tvg-shift=\"1\" "
                                          "catchup=\"append\" catchup-days=\"4\" catchup-source=\"?s\" "
                                          "catchup-correction=\"2\"");
    QTest::newRow("every playlist default") << header << none << QStringLiteral("radio|d|D|1|append|4|?s|2");
    // Statements with a zero or negative meaning override too: radio "no" switches radio off and a
    // correction of 0 replaces the 2. The entry's tvg-rec of 1 also beats the playlist's
    // catchup-days of 4, so the line is weighed before the attribute name.
    QTest::newRow("the entry's statements win")
        << header
        << QStringLiteral("radio=\"no\" tvg-id=\"e\" tvg-name=\"E\" tvg-shift=\"-3\" catchup=\"xc\" "
                          "tvg-rec=\"1\" catchup-source=\"?e\" catchup-correction=\"0\"")
        << QStringLiteral("|e|E|-3|xc|1|?e|0");
    // An attribute that is present but empty differs from one that is absent. Mode and source are
    // cleared, while the fields the entry does not mention keep their defaults, among them the 4
    // days.
    QTest::newRow("an empty statement clears the default")
        << header << QStringLiteral("catchup=\"\" catchup-source=\"\"") << QStringLiteral("radio|d|D|1||4||2");
    QTest::newRow("timeshift as the playlist default")
        << QStringLiteral("#EXTM3U timeshift=\"5\"") << none << QStringLiteral("|||0|shift|5||0");
    QTest::newRow("catchup-type and tvg-rec as defaults")
        << QStringLiteral("#EXTM3U catchup-type=\"fs\" tvg-rec=\"2\"") << none << QStringLiteral("|||0|flussonic|2||0");
}

// Each attribute of the guide and the archive, on the entry and as the playlist's default.
void TestM3uParser::guideAndArchive()
{
    QFETCH(QString, header);
    QFETCH(QString, attributes);
    QFETCH(QString, fields);

    // Without a header the playlist starts directly at the entry line. The attributes are placed
    // before the comma, and so stay out of the title One.
    const QString text = (header.isEmpty() ? QString() : header + QLatin1Char('\n')) + QStringLiteral("#EXTINF:-1 ")
        + attributes + QStringLiteral(",One\nhttp://tv.example.invalid/1.ts\n");
    const M3uParser::Result result = parseChecked(text);
    QCOMPARE(result.items.size(), qsizetype(1));
    QCOMPARE(describeGuide(result.items.first()), fields);
}

void TestM3uParser::guideUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("urls");

    const QString entry = QStringLiteral("#EXTINF:-1,One\nhttp://tv.example.invalid/1.ts\n");
    const QString a = QStringLiteral("http://epg.example.invalid/a.xml");
    const QString b = QStringLiteral("https://epg.example.invalid/b.xml.gz");
    QTest::newRow("url-tvg") << QStringLiteral("#EXTM3U url-tvg=\"") + a + QStringLiteral("\"\n") + entry
                             << QStringList { a };
    QTest::newRow("x-tvg-url") << QStringLiteral("#EXTM3U x-tvg-url=\"") + b + QStringLiteral("\"\n") + entry
                               << QStringList { b };
    QTest::newRow("comma-separated, trimmed, each once, other schemes dropped")
        << QStringLiteral("#EXTM3U url-tvg=\" ") + a + QStringLiteral(" ,, ftp://epg.example.invalid/c.xml,") + b
            + QStringLiteral(",file:///etc/passwd,javascript:x,http://,") + a + QStringLiteral("\" x-tvg-url=\"") + b
            + QStringLiteral(",HTTP://epg.example.invalid/d.xml\"\n") + entry
        << QStringList { a, b, QStringLiteral("HTTP://epg.example.invalid/d.xml") };
    // The list holds 250 different addresses so that the limit alone removes any; the first 200
    // remain, in their order.
    QStringList many;
    for (int i = 0; i < 250; ++i)
        many << QStringLiteral("http://epg.example.invalid/%1.xml").arg(i);
    QTest::newRow("at most 200") << QStringLiteral("#EXTM3U url-tvg=\"") + many.join(QLatin1Char(','))
            + QStringLiteral("\"\n")
            + entry << many.mid(0, 200);
    // Neither place counts: the first attribute stands on an entry line, and the second on a
    // header line that comes after the first channel.
    QTest::newRow("only the header line counts") << QStringLiteral("#EXTINF:-1 url-tvg=\"") + a
            + QStringLiteral("\",One\nhttp://tv.example.invalid/1.ts\n") + QStringLiteral("#EXTM3U url-tvg=\"") + b
            + QStringLiteral("\"\n") + entry << QStringList();
}

void TestM3uParser::guideUrls()
{
    QFETCH(QString, text);
    QFETCH(QStringList, urls);
    QCOMPARE(parseChecked(text).guideUrls, urls);
}

void TestM3uParser::hostileText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");

    // The NUL characters stay in the title and the address, and the text after them is not cut off
    // as it would be in a C string.
    QTest::newRow("NUL inside title and url")
        << bytesOf("#EXTINF:-1,A\0B\nhttp://x\0y\n")
        << QStringList { QStringLiteral("A") + QChar(0) + QStringLiteral("B|Uncategorized||http://x") + QChar(0)
               + QStringLiteral("y") };
    // A NUL is not white space: a line of it is a URL line like any other text.
    QTest::newRow("NUL line takes the url's place")
        << bytesOf("#EXTINF:-1,A\n\0\nhttp://x\n") << QStringList { QStringLiteral("A|Uncategorized||") + QChar(0) };
    // A line of NULs before the first entry is an address without an entry. The NUL before the
    // second tag keeps it from being a tag, so B never becomes an entry, and its line is skipped
    // because A already has an address.
    QTest::newRow("parsing goes on after NUL")
        << bytesOf("\0\0\n#EXTINF:-1,A\nhttp://a\n\0#EXTINF:-1,B\n#EXTINF:-1,C\nhttp://c")
        << QStringList { QStringLiteral("A|Uncategorized||http://a"), QStringLiteral("C|Uncategorized||http://c") };
    // Each bad byte yields one replacement character: two for the group, one at the end of the
    // title, three before the address and two at its end. The line feed after the cut-off byte
    // still ends its line.
    QTest::newRow("invalid UTF-8 becomes replacement characters")
        << QByteArray("#EXTINF:-1 group-title=\"\xff\xfe\",Chan\xc3\n\xed\xa0\x80http://x/\xc0\xaf\n")
        << QStringList { QStringLiteral("Chan\ufffd|\ufffd\ufffd||\ufffd\ufffd\ufffdhttp://x/\ufffd\ufffd") };
    // A sequence cut off by an ASCII byte is no white space, even where its first bytes start one.
    QTest::newRow("cut-off sequence before a directive") << QByteArray(
        "#EXTINF:-1,A\n\xe2\x80#x\n") << QStringList { QStringLiteral("A|Uncategorized||\ufffd\ufffd#x") };
    QTest::newRow("cut-off sequences beside white space")
        << QByteArray("#EXTINF:-1,A \xc2\n\xe2\x80 http://x\xe2\xc2\xa0\n")
        << QStringList { QStringLiteral("A \ufffd|Uncategorized||\ufffd\ufffd http://x\ufffd") };
    // The input ends in the middle of a character, so its two bytes are replaced one by one, and
    // the entry is still completed without a final line end.
    QTest::newRow("truncated sequence at the end") << QByteArray(
        "#EXTINF:-1,A\nhttp://x\xe2\x82") << QStringList { QStringLiteral("A|Uncategorized||http://x\ufffd\ufffd") };
}

void TestM3uParser::hostileText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QCOMPARE(describeItems(parseChecked(bytes)), items);
}

void TestM3uParser::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");

    const QStringList one { QStringLiteral("One|G||http://x") };
    QTest::newRow("before the header") << QByteArray("\xef\xbb\xbf#EXTM3U\n#EXTINF:-1 group-title=\"G\",One\nhttp://x")
                                       << one;
    QTest::newRow("before the first entry")
        << QByteArray("\xef\xbb\xbf#EXTINF:-1 group-title=\"G\",One\nhttp://x") << one;
    // A mark that survives decoding (here the second of two) is still not part of the first line.
    QTest::newRow("doubled before the first entry")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf#EXTINF:-1 group-title=\"G\",One\nhttp://x") << one;
    // Away from the start of the text the mark is not white space and is not trimmed, so it
    // remains the first character of the address.
    QTest::newRow("inside the text it is content")
        << QByteArray("#EXTINF:-1 group-title=\"G\",One\n\xef\xbb\xbfhttp://x")
        << QStringList { QStringLiteral("One|G||\ufeffhttp://x") };
}

void TestM3uParser::byteOrderMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QCOMPARE(describeItems(parseChecked(bytes)), items);
}

void TestM3uParser::hugeLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("url");

    // 1 << 20 is 1048576. Parts of this length make work that grows with the square of a line's
    // length noticeable as a very slow test.
    constexpr qsizetype megabyte = 1 << 20;
    const QString big = repeated(u'x', megabyte);
    QTest::newRow("title") << QStringLiteral("#EXTINF:-1,") + big + QStringLiteral("\nhttp://x") << big
                           << QStringLiteral("Uncategorized") << QString() << QStringLiteral("http://x");
    QTest::newRow("url") << QStringLiteral("#EXTINF:-1,A\n") + big << QStringLiteral("A")
                         << QStringLiteral("Uncategorized") << QString() << big;
    QTest::newRow("attribute values") << QStringLiteral("#EXTINF:-1 tvg-logo=\"") + big
            + QStringLiteral("\" group-title=\"") + big + QStringLiteral("\",A\nhttp://x")
                                      << QStringLiteral("A") << big << big << QStringLiteral("http://x");
    // A million quotes and as many commas offer false starts for the attribute and title searches.
    // The group must still be found behind them, and the title after the very last comma.
    QTest::newRow("quotes and commas") << QStringLiteral("#EXTINF:-1 ") + repeated(u'"', megabyte)
            + repeated(u',', megabyte) + QStringLiteral("group-title=\"G\",A\nhttp://x")
                                       << QStringLiteral("A") << QStringLiteral("G") << QString()
                                       << QStringLiteral("http://x");
    // Blanks, tabs and no-break spaces are trimmed in bulk at the start of the tag line, after the
    // title and before the address.
    QTest::newRow("white space") << repeated(u' ', megabyte) + QStringLiteral("#EXTINF:-1,A")
            + repeated(u'\t', megabyte) + QLatin1Char('\n') + repeated(u'\u00a0', megabyte) + QStringLiteral("http://x")
                                 << QStringLiteral("A") << QStringLiteral("Uncategorized") << QString()
                                 << QStringLiteral("http://x");
}

void TestM3uParser::hugeLines()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, logo);
    QFETCH(QString, url);

    const M3uParser::Result result = parseChecked(text);
    QCOMPARE(result.items.size(), qsizetype(1));
    const MediaItem& item = result.items.first();
    QCOMPARE(item.name, name);
    QCOMPARE(item.categoryId, group);
    QCOMPARE(item.iconUrl, logo);
    // The values are compared in full, so a long field that was cut short or joined to its
    // neighbour would be caught, not just a wrong number of items.
    QCOMPARE(item.streamUrl, url);
}

void TestM3uParser::hundredThousandGroups()
{
    // Each channel brings a group of its own. Looking groups up by walking the list would take
    // about 100000 * 100000 / 2, or five billion, comparisons.
    constexpr int count = 100000;
    QString text = QStringLiteral("#EXTM3U\r");
    // One arg call fills all three %1 marks with the same number, so group, title and address of a
    // channel belong together. Lines end in CR alone, which puts that form under load as well.
    for (int i = 0; i < count; ++i) {
        // Every title differs from the one before only at its end, so no shortcut by prefix helps.
        text += QStringLiteral("#EXTINF:-1 group-title=\"Group %1\",Channel %1\rhttp://tv.example.invalid/%1.ts\r")
                    .arg(i);
    }
    const M3uParser::Result result = parseChecked(text);
    QCOMPARE(result.items.size(), qsizetype(count));
    QCOMPARE(result.categories.size(), qsizetype(count));
    // Samples from both ends and the middle are enough to show that the order was kept. As each
    // group is new, category i must belong to item i.
    for (int i : { 0, 1, 4242, count - 1 }) {
        QCOMPARE(result.categories.at(i).id, QStringLiteral("Group %1").arg(i));
        QCOMPARE(result.items.at(i).categoryId, result.categories.at(i).id);
    }
}

// Channels of one group share its title and each channel's id is its URL: the catalog costs
// one string per group rather than one per channel.
void TestM3uParser::sharesStrings()
{
    // The parser is called directly here, as the test concerns the memory of its own result.
    const M3uParser::Result result = M3uParser::parse(fixtureText(QStringLiteral("unspaced-attributes.m3u")));
    QCOMPARE(result.categories.size(), qsizetype(3));
    for (const MediaItem& item : result.items) {
        // Pointers are compared, not text: equal ones mean that both strings use one shared
        // buffer. constData is required because a call that allows writing could first give the
        // string a copy of its own.
        QCOMPARE(item.id.constData(), item.streamUrl.constData());
        const auto category = std::find_if(result.categories.cbegin(), result.categories.cend(),
            [&](const Category& c) { return c.id == item.categoryId; });
        // The iterator is dereferenced in the next lines, so a group missing from the category
        // list has to end the test here.
        QVERIFY(category != result.categories.cend());
        QCOMPARE(item.categoryId.constData(), category->id.constData());
        QCOMPARE(category->name.constData(), category->id.constData());
    }
}

// Random edits of the fixture playlists with the characters that matter to the parser, then of
// their bytes with sequences that are no UTF-8, compared with the reference; the bytes and their
// text must read alike. The seed is fixed, so a failure reproduces.
void TestM3uParser::matchesReferenceOnMutatedPlaylists()
{
    // Whole tags, half-open attributes and single separators are mixed, so that an edit can open a
    // quote, split a line or form a new entry. Values such as "FS" and "3.5" reach the less usual
    // branches of number and mode reading.
    const QStringList pieces { QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral(","),
        QStringLiteral("\""), QStringLiteral("="), QStringLiteral("#"), QStringLiteral(" "), QStringLiteral("\t"),
        QStringLiteral("\u00a0"), QStringLiteral("\u2029"), QString(QChar(0)), QString(QChar(QChar::ByteOrderMark)),
        QStringLiteral("#EXTINF:-1,"), QStringLiteral("#extinf"), QStringLiteral("#EXTINF"),
        QStringLiteral("group-title=\""), QStringLiteral("xgroup-title=\"G\""), QStringLiteral("tvg-logo=\""),
        QStringLiteral("http://x"), QStringLiteral("\U0001F4FA"), QStringLiteral("\u00e9"), QStringLiteral("tvg-id=\""),
        QStringLiteral("tvg-name=\"One\""), QStringLiteral("catchup=\"FS\""), QStringLiteral("timeshift=\"2\""),
        QStringLiteral("tvg-rec=\"3.5\""), QStringLiteral("tvg-shift=\"-1\""), QStringLiteral("radio=\"true\""),
        QStringLiteral("url-tvg=\"http://g,https://g,http://g\""), QStringLiteral("catchup-source=\"") };
    // Cut-off and invalid sequences, some of them the start of a white space character.
    const QByteArrayList brokenUtf8 { "\xff", "\xc3", "\xc2", "\xe2\x80", "\xe3\x80", "\xed\xa0\x80", "\xc0\xaf",
        "\x80", "\xf0\x9f\x93", "\xef\xbb\xbf" };
    // Five starting texts are used in turn, so 3000 rounds give each of them 600. The last one is
    // small, which makes an edit more likely to hit something important.
    const QStringList seeds { fixtureText(QStringLiteral("crlf-player-options.m3u")),
        fixtureText(QStringLiteral("kodi-dash.m3u")), fixtureText(QStringLiteral("unspaced-attributes.m3u")),
        fixtureText(QStringLiteral("guide-archive.m3u")), mixedPlaylist(QStringLiteral("\n")) };

    // Reproducing a round depends on the order of the draws as well as on the seed. Adding a
    // piece, a fixture or another random call changes all later rounds.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // This takes a copy, so edits don't pile up from round to round. Round 7, for example,
        // starts again from the unchanged text at index 7 % 5 = 2.
        QString text = seeds.at(round % seeds.size());
        const int edits = 1 + random.bounded(12);
        for (int e = 0; e < edits; ++e) {
            // The upper bound of bounded is exclusive, so size + 1 allows the position just past
            // the end, where an insertion appends.
            const qsizetype at = random.bounded(int(text.size() + 1));
            switch (random.bounded(3)) {
            case 0:
                text.insert(at, pieces.at(random.bounded(int(pieces.size()))));
                break;
            case 1:
                // Between one and eight characters go at once, which is enough to break a tag or
                // to join two lines.
                text.remove(at, 1 + random.bounded(8));
                break;
            default:
                text.replace(at, 1, pieces.at(random.bounded(int(pieces.size()))));
                break;
            }
        }
        QByteArray bytes = text.toUtf8();
        // Zero to three broken sequences are added, so about a quarter of the rounds stay valid
        // UTF-8. They are placed by byte, not by character, and can therefore split a character
        // that was intact before.
        for (int e = random.bounded(4); e > 0; --e)
            bytes.insert(random.bounded(int(bytes.size() + 1)), brokenUtf8.at(random.bounded(int(brokenUtf8.size()))));
        // The reference reads the decoded bytes and not the edited text, because the bytes have
        // been changed since. All three parses thus start from the same content.
        const M3uParser::Result reference = M3uReference::parse(QString::fromUtf8(bytes));
        // Both ways into the parser must match one reference result, which also makes them match
        // each other.
        if (!M3uReference::sameResult(M3uParser::parse(bytes), reference)
            || !M3uReference::sameResult(M3uParser::parse(QString::fromUtf8(bytes)), reference))
            QFAIL(qPrintable(QStringLiteral("differs from the reference in round %1 on: %2")
                                 .arg(round)
                                 .arg(QString::fromLatin1(bytes.toPercentEncoding()))));
    }
}

// The include below brings in the meta-object code that moc generates for a Q_OBJECT class defined
// in a source file. It must come after the class, whose full definition it needs.
MIROVO_TEST_CORE_MAIN(TestM3uParser)

#include "tst_m3uparser.moc"
