/*
 * Builds playlist text from a seed, mixing ordinary lines with malformed ones to exercise a
 * playlist reader. One Dice is passed through the helpers, so in the same build a seed gives the
 * same bytes again, while adding, removing or moving a roll, or changing the length of a table,
 * alters what follows. hostilePlaylist() joins an optional byte order mark, a header and the lines
 * of its entries, then may damage the result.
 */
#include "m3uplaylistmaker.h"

#include <QByteArrayList>

namespace M3uPlaylistMaker {

namespace {

// SplitMix64: small, and fixed by its definition rather than by a library's version.
class Dice {
public:
    explicit Dice(quint64 seed)
        : state(seed)
    {
    }

    quint64 next()
    {
        // The state advances by a fixed odd step and wraps at 64 bits, so it passes through all
        // values before repeating. The lines below scramble a copy and leave the state alone.
        quint64 z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // `count` must be above 0; the result runs from 0 to count - 1.
    int below(int count) { return int(next() % quint64(count)); }
    // chance(30) is true for the rolls 0 to 29 of 0 to 99.
    bool chance(int percent) { return below(100) < percent; }
    // The reference points into `options`, which must not be empty. A list written in the call
    // itself is gone after the full expression, so copy the result there.
    const QByteArray& pick(const QByteArrayList& options) { return options.at(below(int(options.size()))); }

private:
    quint64 state;
};

// Repeats weight the draw: "\n" comes up three times in seven.
const QByteArrayList lineEnds { "\n", "\n", "\n", "\r\n", "\r", "\n\r", "\n\n" };
const QByteArrayList blanks { " ", "\t", "\v", "\xc2\xa0", "\xc2\x85", "\xe3\x80\x80", "\xe2\x80\xa8", "\xe2\x80\x8a",
    "\xe1\x9a\x80" };
// Bytes no UTF-8 decoder takes as they are, a NUL, a byte order mark and a replacement character.
const QByteArrayList oddBytes { "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xe2\x82", "\xf5\x80", "\x80",
    QByteArray("\0", 1), "\xef\xbb\xbf", "\xef\xbf\xbd", "\xf0\x9f\x93" };
const QByteArrayList words { "News", "Sport", "T\xc3\xa9l\xc3\xa9", "\xe9\x9d\x92\xe7\x9f\xb3", "\xf0\x9f\x93\xba",
    "HD", "a,b", ",", "\"", "'", "=", "|", "&", "%20", "%zz", "#", "\\", "Kino 24", "x", "1" };
const QByteArrayList numbers { "1", "-1.5", " +2 ", "25", "-25", "0", "7", "400", "-1", "3.9", "1e1", "nan", "inf",
    "0x10", "abc", "", " ", "\xd9\xa1", "2,5", "1e400" };
// The last mode is split into two literals because a hex escape swallows the hex digits after it:
// "\xa9fault" would be read as \xa9fa and "ult".
const QByteArrayList modes { "default", "append", "shift", "flussonic", "flussonic-hls", "Flussonic-TS", "fs", " XC ",
    "xc", "vod", "", "SHIFT",
    "d\xc3\xa9"
    "fault" };
// Names under the reserved .invalid domain do not resolve, so an address that gets requested
// reaches no real host.
const QByteArrayList guideAddresses { "http://epg.example.invalid/a.xml", " https://epg.example.invalid/b.xml.gz ",
    "ftp://epg.example.invalid/c.xml", "http://", "javascript:x", "HTTP://epg.example.invalid/d.xml", "",
    "http://epg.example.invalid/\xff.xml", "http://epg.example.invalid/a.xml" };
// Near misses such as "xgroup-title" and "tvg-id " show whether a reader matches whole names.
const QByteArrayList attributeNames { "group-title", "group-title", "group-title", "tvg-logo", "tvg-id", "tvg-name",
    "tvg-shift", "user-agent", "http-user-agent", "referrer", "http-referrer", "radio", "catchup", "catchup-type",
    "catchup-days", "tvg-rec", "timeshift", "catchup-source", "catchup-correction", "url-tvg", "x-tvg-url",
    "GROUP-TITLE", "Group-Title", "xgroup-title", "TVG-LOGO", "tvg-id ", "my-tvg-name" };
const QByteArrayList groups { "News", "Sport", "Kino | DE", "T\xc3\xa9l\xc3\xa9", "", " News", "news", "Uncategorized",
    "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd" };

QByteArray text(Dice& dice, int mostPieces)
{
    QByteArray result;
    const int pieces = dice.below(mostPieces + 1);
    for (int i = 0; i < pieces; ++i) {
        const int kind = dice.below(10);
        // Kinds 0 to 5 give a word, 6 and 7 a blank, 8 and 9 odd bytes: 60, 20 and 20 percent.
        // With no pieces the text is empty.
        result += kind < 6 ? dice.pick(words) : kind < 8 ? dice.pick(blanks) : dice.pick(oddBytes);
    }
    return result;
}

// Now and then a value just within or beyond what a header or guide field may hold, or far beyond.
QByteArray huge(Dice& dice)
{
    static const int lengths[] = { 4095, 4096, 4097, 20000, 300000 };
    const int length = lengths[dice.below(5)];
    QByteArray result = dice.pick(words).repeated(length / 4 + 1);
    result.truncate(length);
    return result;
}

QByteArray guideList(Dice& dice)
{
    QByteArrayList picked;
    for (int i = 1 + dice.below(4); i > 0; --i)
        picked << dice.pick(guideAddresses);
    // One time in five the separator is doubled, which leaves an empty item between two addresses.
    return picked.join(dice.chance(80) ? "," : ",,");
}

QByteArray valueFor(Dice& dice, const QByteArray& name)
{
    if (dice.chance(2))
        return huge(dice);
    // Names are matched by part and the first hit wins, so the order counts: "catchup-days" must
    // get a number here before the "catchup" test would give it a mode. The tests are
    // case-sensitive, so "GROUP-TITLE" falls through to free text.
    if (name.contains("shift") || name.contains("days") || name.contains("rec") || name.contains("correction"))
        return dice.pick(numbers);
    if (name.startsWith("catchup") && !name.endsWith("source"))
        return dice.pick(modes);
    if (name.contains("tvg-url") || name == "url-tvg")
        return guideList(dice);
    if (name == "radio")
        return dice.pick({ "true", " TRUE ", "false", "1",
            "tr\xc3\xbc"
            "e" });
    if (name.contains("group"))
        return dice.pick(groups);
    if (name.contains("source"))
        return "?utc={utc}" + text(dice, 2);
    return text(dice, 4);
}

QByteArray attribute(Dice& dice)
{
    const QByteArray name = dice.pick(attributeNames);
    const QByteArray value = valueFor(dice, name);
    // Rolls 5 to 11, seven of twelve, give the usual quoted form; the others give one variant
    // each.
    switch (dice.below(12)) {
    case 0:
        return name + "=\"" + value; // never closed
    case 1:
        return name + '=' + value;
    case 2:
        return name + " = \"" + value + '"';
    case 3:
        return name + "='" + value + '\'';
    case 4:
        return name + "=\"\"";
    default:
        return name + "=\"" + value + '"';
    }
}

QByteArray attributes(Dice& dice, int most)
{
    QByteArray result;
    // One separator in five is empty and runs the attribute into whatever stands before it.
    for (int i = dice.below(most + 1); i > 0; --i)
        result += dice.pick({ " ", " ", "", "  ", "\t" }) + attribute(dice);
    return result;
}

QByteArray extinfLine(Dice& dice)
{
    // Three of the ten starts are the plain tag; the others change its case, drop the duration,
    // put a blank in front or misspell it, as in "#EXTIN:-1".
    QByteArray line = dice.pick({ "#EXTINF:-1", "#EXTINF:-1", "#EXTINF:-1", "#extinf:0", "#ExtInf:-1", "#EXTINF",
        " #EXTINF:-1", "\xc2\xa0#EXTINF:-1", "#EXTIN:-1", "#EXT\xc3\x8dNF:-1" });
    line += attributes(dice, 7);
    if (dice.chance(5))
        return line; // no title: "Unnamed"
    line += ',';
    if (dice.chance(3))
        return line + huge(dice);
    if (dice.chance(8))
        return line + dice.pick(blanks); // a title of white space: no entry
    // The parts can all come out empty, so a line that ends at its comma occurs as well.
    return line + dice.pick({ "", " ", "\t" }) + text(dice, 3) + dice.pick({ "Channel", "One", "Kino", "" })
        + dice.pick({ "", " ", "\xc2\xa0", "\xe3\x80\x80" });
}

QByteArray pipeSuffix(Dice& dice)
{
    QByteArrayList pairs;
    for (int i = 1 + dice.below(3); i > 0; --i) {
        const QByteArray name
            = dice.pick({ "User-Agent", "user-agent", "Referer", "REFERRER", "Origin", " Referer ", "=", "" });
        // Among the escapes are an encoded line break (%0D%0A), an invalid one (%zz) and a byte
        // that is not UTF-8 on its own (%FF).
        const QByteArray value = dice.pick({ "Mozilla%2F5.0%20(X11)", "UA%0D%0AX-Evil: 1", "%zz", "VLC/3",
            "http://site.example.invalid/", "\xef\xbb\xbfr", "%C3%A9", "%FF", "" });
        pairs << name + '=' + (dice.chance(3) ? huge(dice) : value + text(dice, 1));
    }
    return dice.pick({ "|", " |", "| " }) + pairs.join(dice.chance(70) ? "&" : "|");
}

QByteArray urlLine(Dice& dice, int number)
{
    // The number tells which entry an address came from when a comparison fails.
    QByteArray line = dice.pick({ "", "", " ", "\t", "\xe2\x80\xa8" }) + "http://tv.example.invalid/"
        + QByteArray::number(number) + (dice.chance(20) ? text(dice, 2) : QByteArray()) + ".ts";
    if (dice.chance(3))
        line += '/' + huge(dice);
    if (dice.chance(25))
        line += pipeSuffix(dice);
    return line + dice.pick({ "", "", " ", "\xc2\xa0" });
}

QByteArray optionLine(Dice& dice)
{
    const QByteArray value = dice.chance(5) ? huge(dice) : dice.pick({ "VLC/3", "http://r.invalid/", "", "x\x01y" });
    switch (dice.below(6)) {
    case 0:
        return dice.pick({ "#EXTVLCOPT:http-user-agent=", "#extvlcopt: HTTP-USER-AGENT=" }) + value;
    case 1:
        return dice.pick({ "#EXTVLCOPT:http-referrer=", "#EXTVLCOPT:http-referer=", "#EXTVLCOPT:http-referer =" })
            + value;
    case 2:
        return dice.pick({ "#EXTVLCOPT:sout=#file{dst=rec/xx.ts}", "#EXTVLCOPT:http-user-agent-x=no" });
    case 3:
        return "#KODIPROP:inputstream.adaptive.manifest_type=" + text(dice, 1);
    case 4:
        return "# " + text(dice, 3);
    default:
        // One time in three this is a second header in the middle of the playlist, otherwise a
        // line of white space.
        return dice.pick(blanks) + dice.pick({ "", "", "#EXTM3U user-agent=\"Late/1\"" });
    }
}

QByteArray headerLine(Dice& dice)
{
    QByteArray line = dice.pick({ "#EXTM3U", "#EXTM3U", "#extm3u", " #EXTM3U", "#EXTM3U8" });
    if (dice.chance(60))
        line += dice.pick({ " url-tvg=\"", " x-tvg-url=\"" }) + guideList(dice) + '"';
    // Up to five more attributes, drawn independently, so a name may repeat or compete with the
    // guide list above. One in twenty lacks its closing quote.
    for (int i = dice.below(6); i > 0; --i) {
        const QByteArray name
            = dice.pick({ "url-tvg", "x-tvg-url", "user-agent", "http-referrer", "tvg-shift", "catchup", "catchup-days",
                "catchup-source", "timeshift", "radio", "tvg-id", "tvg-name", "catchup-correction" });
        line += dice.pick({ " ", "" }) + name + "=\"" + valueFor(dice, name) + (dice.chance(95) ? "\"" : "");
    }
    return line;
}

// One entry as playlists write it, or one of the ways they get it wrong.
QByteArrayList entryLines(Dice& dice, int number)
{
    QByteArrayList lines;
    // Shapes 0, 1 and 2 are the broken entries, one in twenty each; 3 to 19 give a full entry.
    const int shape = dice.below(20);
    if (shape == 0)
        return { urlLine(dice, number) }; // a URL with no #EXTINF line before it
    lines << extinfLine(dice);
    for (int i = dice.chance(30) ? 1 + dice.below(3) : 0; i > 0; --i)
        lines << optionLine(dice);
    if (shape == 1)
        return lines; // an #EXTINF line with no URL after it
    lines << urlLine(dice, number);
    // The next entry counts from the same number, so the two addresses can be equal.
    if (shape == 2)
        lines << urlLine(dice, number + 1); // a second URL
    return lines;
}

// A few bytes that matter to the reader, put anywhere at all.
void scatterOddBytes(Dice& dice, QByteArray& playlist)
{
    static const QByteArrayList pieces { "\"", ",", "=", "\n", "\r", "|", "#", "\xff", "\xc3", "\xe2\x80",
        QByteArray("\0", 1), "\xef\xbb\xbf" };
    // Adding 1 to the size allows the very end as a place and keeps the divisor above 0. A piece
    // may land inside a multi-byte character.
    for (int i = dice.below(6); i > 0; --i)
        playlist.insert(qsizetype(dice.next() % quint64(playlist.size() + 1)), dice.pick(pieces));
}

} // namespace

QByteArray hostilePlaylist(quint64 seed)
{
    Dice dice(seed);
    QByteArray playlist;
    if (dice.chance(30))
        playlist += dice.pick({ "\xef\xbb\xbf", "\xef\xbb\xbf\xef\xbb\xbf", "\xef\xbb\xbf \xef\xbb\xbf" });
    if (dice.chance(85))
        playlist += headerLine(dice) + dice.pick(lineEnds);
    const int entries = 20 + dice.below(40);
    for (int i = 0; i < entries; ++i) {
        for (const QByteArray& line : entryLines(dice, i))
            playlist += line + dice.pick(lineEnds);
    }
    // One byte goes, so a final "\r\n" leaves a lone "\r".
    if (dice.chance(50))
        playlist.chop(1); // the last line without its end
    // Comes last, so that the damage can hit the byte order mark and the header too.
    if (dice.chance(40))
        scatterOddBytes(dice, playlist);
    return playlist;
}

} // namespace M3uPlaylistMaker
