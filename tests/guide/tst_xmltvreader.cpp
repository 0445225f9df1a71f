/*
 * Feeds XMLTV documents to the streaming reader and checks what it reports to its handler. The
 * reader gets the bytes through feed() in pieces of any size, calls the handler for each channel
 * and programme, and gives its verdict in finish(). Collected stores what arrives, and
 * readInPieces() drives the calls in the right order. The tests cover markup split between pieces,
 * encodings, text limits, entity declarations, cut documents and input that is no guide.
 */
#include "guide/xmltvreader.h"
#include "guidetesting.h"
#include "testmain.h"

using GuideTesting::xmltv;

namespace {

// Copies each element into a list, because the references are only known to be good during the
// call. The tests declare it before the reader, so it outlives the reader that reports to it.
struct Collected : XmltvReader::Handler {
    QList<XmltvChannel> channels;
    QList<XmltvProgramme> programmes;
    void channel(const XmltvChannel& channel) override { channels.append(channel); }
    void programme(const XmltvProgramme& programme) override { programmes.append(programme); }
};

// Reads `document` in pieces of `piece` bytes; the reader's verdict of finish().
bool readInPieces(XmltvReader& reader, const QByteArray& document, qsizetype piece)
{
    // The last piece may be shorter, hence the minimum. A piece size of 0 would never advance. An
    // empty document skips the loop, so finish() alone judges it.
    for (qsizetype at = 0; at < document.size(); at += piece) {
        if (!reader.feed(QByteArrayView(document).sliced(at, std::min(piece, document.size() - at))))
            return false;
    }
    return reader.finish();
}

// Packs the awkward cases into one guide: a ">" and quotes inside a single-quoted attribute, a tag
// inside a comment, named, decimal and hexadecimal character references, CDATA, repeated titles
// and descriptions, a missing stop, an unreadable start and an element without content.
const QByteArray sample = xmltv(R"(
  <channel id="one"><display-name lang="en">One &amp; Only</display-name><display-name>1</display-name>
    <icon src="x.png"/></channel>
  <!-- a comment with <programme> inside -->
  <programme start="20261218180000 +0000" note='a > b, "c"' stop="20261218183000 +0000" channel="one">
    <title lang="de">Nachrichten &lt;live&gt; &#233;&#x4E2D;</title><title lang="en">News</title>
    <desc><![CDATA[Text with <tags> & stuff]]></desc><desc>second</desc>
    <credits><actor>Someone</actor></credits>
  </programme>
  <programme start="20261218183000 +0000" channel="one"><title>No stop</title></programme>
  <programme start="not a time" channel="one"><title>Dropped</title></programme>
  <programme start="20261218190000" channel="one"/>
)");

} // namespace

class TestXmltvReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One byte at a time puts a break inside every tag, reference and CDATA marker; 7 bytes moves
    // the breaks to other places. The result must be the same as for the whole document.
    void readsTheElementsOfAGuideInAnyPieces_data()
    {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("whole") << sample.size();
        QTest::newRow("byte by byte") << qsizetype { 1 };
        QTest::newRow("7 bytes") << qsizetype { 7 };
    }

    void readsTheElementsOfAGuideInAnyPieces()
    {
        QFETCH(qsizetype, piece);
        Collected got;
        XmltvReader reader(got);
        QVERIFY(readInPieces(reader, sample, piece));
        QCOMPARE(got.channels.size(), 1);
        QCOMPARE(got.channels[0].id, QByteArray("one"));
        QCOMPARE(got.channels[0].displayNames, (QByteArrayList { "One & Only", "1" }));
        // Four programme elements give three programmes, because the one starting at "not a time"
        // is dropped.
        QCOMPARE(got.programmes.size(), 3);
        const XmltvProgramme& first = got.programmes[0];
        QCOMPARE(first.channel, QByteArray("one"));
        QCOMPARE(first.start, GuideTesting::utc(2026, 12, 18, 18));
        QCOMPARE(first.stop.value_or(0), GuideTesting::utc(2026, 12, 18, 18, 30));
        // The first title wins over the later English one. The references 233 and hexadecimal 4E2D
        // become é and the character U+4E2D.
        QCOMPARE(QString::fromUtf8(first.title), QStringLiteral("Nachrichten <live> \u00e9\u4e2d"));
        QCOMPARE(first.description, QByteArray("Text with <tags> & stuff"));
        QCOMPARE(got.programmes[1].title, QByteArray("No stop"));
        QVERIFY(!got.programmes[1].stop);
        // The self-closed element still counts as a programme; it merely has no title.
        QVERIFY(got.programmes[2].title.isEmpty());
    }

    // The byte 0xBD tells two of the encodings apart: it is ½ in ISO-8859-1 and œ in ISO-8859-15.
    // In the last row 0xE9 announces a longer UTF-8 sequence that does not follow, so it becomes
    // U+FFFD and the "!" behind it must survive.
    void declaredEncodings_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("titleBytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1") << QByteArray("Caf\xe9 \xbd")
                                    << QStringLiteral("Café ½");
        QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("\x80 \x93q\x94")
                                      << QStringLiteral("€ “q”");
        QTest::newRow("ISO-8859-15") << QByteArray("iso-8859-15") << QByteArray("\xa4 \xbd") << QStringLiteral("€ œ");
        QTest::newRow("unknown name read as UTF-8")
            << QByteArray("x-klingon") << QByteArray("Caf\xc3\xa9") << QStringLiteral("Café");
        QTest::newRow("UTF-8 declared, Latin-1 bytes")
            << QByteArray("UTF-8") << QByteArray("Caf\xe9!") << QStringLiteral("Caf\ufffd!");
    }

    void declaredEncodings()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, titleBytes);
        QFETCH(QString, expected);
        const QByteArray document
            = xmltv("<programme start=\"20261218180000\" channel=\"c\"><title>" + titleBytes + "</title></programme>",
                encoding);
        Collected got;
        XmltvReader reader(got);
        QVERIFY(readInPieces(reader, document, document.size()));
        QCOMPARE(got.programmes.size(), 1);
        // Whatever encoding the document declares, the handler receives UTF-8.
        QCOMPARE(QString::fromUtf8(got.programmes[0].title), expected);
    }

    // Title and description are each 6 MB, far above their limits, and arrive in pieces of 64 KiB.
    // Every "é" takes two bytes, so reaching a limit exactly without splitting a character works
    // only while both limits are even.
    void textsAreBoundedWithoutCuttingACharacter()
    {
        const QByteArray huge = QByteArray("\xc3\xa9").repeated(3 * 1024 * 1024); // 6 MB of "é"
        const QByteArray document = xmltv("<programme start=\"20261218180000\" channel=\"c\"><title>" + huge
            + "</title><desc>" + huge + "</desc></programme>");
        Collected got;
        XmltvReader reader(got);
        QVERIFY(readInPieces(reader, document, 64 * 1024));
        QCOMPARE(got.programmes.size(), 1);
        QCOMPARE(got.programmes[0].title.size(), XmltvReader::titleLimit);
        QCOMPARE(got.programmes[0].description.size(), XmltvReader::descriptionLimit);
        QVERIFY(QUtf8StringView(got.programmes[0].title).isValidUtf8());
    }

    // The declarations stand between brackets and each contains a ">", so the reader has to find
    // the real end of the document type, here in pieces of 5 bytes. The reference to lol9 then
    // stays in the title as it was written.
    void entitiesOfADocumentTypeAreNotExpanded()
    {
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n <!ENTITY lol \"lol\">\n";
        // Each level ten of the one below: a billion "lol"s if anything expanded them.
        const auto name = [](int level) { return level == 0 ? QByteArray("lol") : "lol" + QByteArray::number(level); };
        // Builds lol1 to lol9. Since lol1 stands for ten "lol", lol2 stands for a hundred, and so
        // on up to a billion for lol9.
        for (int level = 1; level <= 9; ++level)
            laughs
                += " <!ENTITY " + name(level) + " \"" + QByteArray("&" + name(level - 1) + ";").repeated(10) + "\">\n";
        laughs += "]>\n<tv><programme start=\"20261218180000\" channel=\"c\"><title>&lol9;</title></programme></tv>\n";
        Collected got;
        XmltvReader reader(got);
        QVERIFY(readInPieces(reader, laughs, 5));
        QCOMPARE(got.programmes.size(), 1);
        QCOMPARE(got.programmes[0].title, QByteArray("&lol9;"));
    }

    void aCutGuideKeepsWhatWasComplete()
    {
        const QByteArray document = xmltv("<programme start=\"20261218180000\" channel=\"c\"><title>A</title>"
                                          "</programme><programme start=\"20261218190000\" channel=\"c\"><tit");
        // Removing the closing tag that xmltv() adds leaves a document ending in "<tit", in the
        // middle of a tag.
        const QByteArray cut = document.first(document.size() - QByteArray("</tv>\n").size());
        Collected got;
        XmltvReader reader(got);
        QVERIFY(readInPieces(reader, cut, 10));
        // A cut is not an error: finish() succeeds and wasCut() reports it. The programme that was
        // still open is left out.
        QVERIFY(reader.wasCut());
        QCOMPARE(got.programmes.size(), 1);
        QCOMPARE(got.programmes[0].title, QByteArray("A"));
    }

    void notXmltvFails_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("JSON") << QByteArray(R"({"epg_listings":[]})");
        // Starts like proper markup, so it can be told apart only by its root element.
        QTest::newRow("HTML page") << QByteArray("<!DOCTYPE html><html><body>Not found</body></html>");
        QTest::newRow("text") << QByteArray("404 Not Found\n");
        QTest::newRow("empty") << QByteArray();
        // The explicit length of 16 is needed because the data contains zero bytes; without it the
        // array would end after the first 8.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }

    void notXmltvFails()
    {
        QFETCH(QByteArray, document);
        Collected got;
        XmltvReader reader(got);
        // Rejection may come from feed() or only from finish(), as for the empty document. The
        // error text has to be the same in both cases.
        QVERIFY(!readInPieces(reader, document, 3));
        QCOMPARE(reader.errorText(), QStringLiteral("The guide is not an XMLTV file."));
    }
};

MIROVO_TEST_CORE_MAIN(TestXmltvReader)
#include "tst_xmltvreader.moc"
