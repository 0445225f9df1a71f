/*
 * Builds input for guide import tests and runs an import to its end. Guide XML comes either from a
 * hand-written body wrapped in a tv document or from a generator that streams a large, repeatable
 * guide to a device; two helpers compress bytes in memory. The generated catalog uses the same
 * channel ids and names as the generated guide, so the two match when given equal channel counts.
 */
#include "guidetesting.h"

#include <QDateTime>
#include <QSignalSpy>

#include <lzma.h>
#include <zlib.h>

#include <array>

namespace GuideTesting {

QByteArray gzipped(const QByteArray& bytes)
{
    z_stream stream {};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    std::array<char, 1 << 16> buffer {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    int code = Z_OK;
    // Z_FINISH is repeated with a fresh 64 KiB buffer until the stream ends, so output may exceed
    // one buffer.
    while (code != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = buffer.size();
        code = deflate(&stream, Z_FINISH);
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - stream.avail_out));
    }
    deflateEnd(&stream);
    return out;
}

QByteArray xzCompressed(const QByteArray& bytes)
{
    // Sized for the worst case because the encoder runs in a single call; the unused tail is cut
    // off afterwards.
    QByteArray out(static_cast<qsizetype>(lzma_stream_buffer_bound(static_cast<size_t>(bytes.size()))), '\0');
    size_t written = 0;
    lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
        static_cast<size_t>(bytes.size()), reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

qint64 utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

// The encoding is only declared, not applied: body must already hold bytes in it.
QByteArray xmltv(const QByteArray& body, const QByteArray& encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n" + body
        + "</tv>\n";
}

namespace {

QByteArray xmltvTime(qint64 utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + " +0000";
}

} // namespace

void writeGeneratedGuide(QIODevice& out, int channels, int days, qint64 from)
{
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"generated\">\n");
    for (int c = 0; c < channels; ++c)
        out.write(QStringLiteral("  <channel id=\"ch%1\">\n    <display-name lang=\"en\">Channel %1</display-name>\n"
                                 "  </channel>\n")
                      .arg(c)
                      .toUtf8());
    const QByteArray description
        = QByteArray("A programme about the news of the day, the weather, sport and culture, with guests in the studio "
                     "and reports from abroad; presented live. ")
              .repeated(3);
    QByteArray piece;
    for (int c = 0; c < channels; ++c) {
        const QByteArray channel = "ch" + QByteArray::number(c);
        qint64 start = from;
        for (int n = 0; start < from + qint64 { days } * 86400; ++n) {
            // Lengths run from 30 to 105 minutes and differ by channel: channel 0 begins with 30,
            // then 37, channel 1 with 31. The last programme may end after the requested days.
            const qint64 stop = start + 60 * (30 + (n * 7 + c) % 76);
            piece += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) + "\" channel=\""
                + channel + "\">\n    <title lang=\"en\">Programme " + QByteArray::number(n)
                + " &amp; friends</title>\n    <desc lang=\"en\">" + description
                + "</desc>\n    <category lang=\"en\">News</category>\n  </programme>\n";
            start = stop;
        }
        // Writing once per channel keeps only one channel's programmes in memory.
        out.write(piece);
        piece.clear();
    }
    out.write("</tv>\n");
}

QList<GuideChannel> generatedCatalog(int channels)
{
    QList<GuideChannel> catalog;
    for (int c = 0; c < channels; ++c) {
        const QString number = QString::number(c);
        catalog.append(GuideChannel { QStringLiteral("item") + number, QStringLiteral("ch") + number, {},
            QStringLiteral("Channel ") + number, 0.0 });
    }
    return catalog;
}

// Blocks in an event loop until finished arrives. False means either a timeout, which leaves
// message untouched, or a reported failure, which fills it.
bool runImport(GuideImporter& importer, const GuideImporter::Request& request, QString* message, int timeoutMs)
{
    QSignalSpy finished(&importer, &GuideImporter::finished);
    importer.start(request);
    if (!finished.wait(timeoutMs))
        return false;
    if (message)
        *message = finished.first().at(2).toString();
    return finished.first().at(1).toBool();
}

} // namespace GuideTesting
