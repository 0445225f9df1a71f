/*
 * Unpacks a guide piece by piece, without holding the whole of it. The first bytes are kept in
 * head until the format can be told; start() then picks a codec, and every later piece goes
 * through it. Codec output comes back through deliver(), which applies the size limit before the
 * sink sees the bytes. feed() and finish() turn a codec's Result into the failed flag and the
 * error text, and once failed is set both return false. finish() belongs after the last piece, as
 * it also handles an input too short to fill head.
 */
#include "guide/guidedecoder.h"

#include <QCoreApplication>
#include <QLocale>

#include <lzma.h>
#include <zlib.h>

#include <array>
#include <atomic>

namespace {

// The value is 2 * 2^30 = 2147483648 bytes. It is atomic because the setter may run on another
// thread than the import that reads it. A decoder keeps the limit it was built with, so a change
// reaches only later ones.
std::atomic<qint64> sizeLimit { qint64 { 2 } << 30 };

// Six bytes are the length of the xz signature, the longer of the two tested; gzip needs two.
constexpr qsizetype formatHeadSize = 6;
constexpr size_t outputChunk = 256 * 1024;
// xz -9 needs 65 MiB; more than this is a file made to exhaust memory.
constexpr uint64_t xzMemoryLimit = 100 * 1024 * 1024;

QString damagedText()
{
    return QCoreApplication::translate("GuideDecoder", "The guide's compressed data is damaged.");
}

bool isGzip(QByteArrayView head)
{
    return head.size() >= 2 && head[0] == '\x1f' && head[1] == '\x8b';
}

bool isXz(QByteArrayView head)
{
    // The literal is split because 7 is a hex digit and would otherwise be read as part of the
    // \xfd escape. The explicit length keeps the closing NUL in the comparison.
    return head.startsWith(QByteArrayView("\xfd"
                                          "7zXZ\0",
        6));
}

} // namespace

// One decompression format: consumes input, hands output pieces to a callback.
class GuideDecoder::Codec {
public:
    using Out = std::function<bool(QByteArrayView)>;
    // Going means that more input may follow, Ended that the input so far closes a complete
    // stream. Stopped says that the output callback returned false, so the reason lies there and
    // not in the data.
    enum class Result { Going, Ended, Stopped, Damaged, TooMuchMemory };
    virtual ~Codec() = default;
    virtual Result feed(QByteArrayView input, const Out& out) = 0;
    // Whether the format marks its end, so that a stream without the mark was cut.
    virtual bool expectsEnd() const { return true; }
};

namespace {

class PlainCodec final : public GuideDecoder::Codec {
public:
    // There is no end to recognise, so the result is Going even for the last piece. The empty
    // piece from finish() is handed on like the others, so the sink must accept a view of no
    // bytes.
    Result feed(QByteArrayView input, const Out& out) override { return out(input) ? Result::Going : Result::Stopped; }
    bool expectsEnd() const override { return false; }
};

class GzipCodec final : public GuideDecoder::Codec {
public:
    // 15 selects the largest window, 32 KiB; adding 32 lets zlib tell a gzip from a zlib header by
    // itself.
    GzipCodec() { inflateInit2(&stream, 15 + 32); }
    ~GzipCodec() override { inflateEnd(&stream); }

    Result feed(QByteArrayView input, const Out& out) override
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        while (stream.avail_in > 0) {
            // The reset waits until bytes follow the end mark, so that input stopping exactly
            // there still yields Ended. A wrong header after the mark counts as damage.
            if (ended) {
                // Concatenated members make one file, as gzip itself reads them.
                inflateReset(&stream);
                ended = false;
            }
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = outputChunk;
            const int code = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible and is not fatal. Codes such as
            // Z_DATA_ERROR and Z_NEED_DICT end up as Damaged.
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
                return code == Z_MEM_ERROR ? Result::TooMuchMemory : Result::Damaged;
            const size_t produced = outputChunk - stream.avail_out;
            if (produced > 0 && !out(QByteArrayView(buffer.data(), static_cast<qsizetype>(produced))))
                return Result::Stopped;
            ended = code == Z_STREAM_END;
            // Without this exit the loop would spin, as inflate can neither use the remaining
            // input nor produce output.
            if (code == Z_BUF_ERROR && produced == 0)
                break;
        }
        // An empty input skips the loop and returns the state left by the previous piece. That is
        // how finish() learns whether the last member was complete.
        return ended ? Result::Ended : Result::Going;
    }

private:
    z_stream stream {};
    std::array<char, outputChunk> buffer {};
    bool ended = false;
};

class XzCodec final : public GuideDecoder::Codec {
public:
    // A failed setup is remembered here and reported by the first feed() as TooMuchMemory.
    XzCodec() { ready = lzma_stream_decoder(&stream, xzMemoryLimit, LZMA_CONCATENATED) == LZMA_OK; }
    ~XzCodec() override { lzma_end(&stream); }

    Result feed(QByteArrayView input, const Out& out) override
    {
        if (!ready)
            return Result::TooMuchMemory;
        stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
        stream.avail_in = static_cast<size_t>(input.size());
        // An empty input is the end: LZMA_CONCATENATED waits for it to know no member follows.
        const lzma_action action = input.isEmpty() ? LZMA_FINISH : LZMA_RUN;
        for (;;) {
            stream.next_out = reinterpret_cast<uint8_t*>(buffer.data());
            stream.avail_out = outputChunk;
            const lzma_ret code = lzma_code(&stream, action);
            const size_t produced = outputChunk - stream.avail_out;
            // Output is delivered before the code is examined, because the call that returns
            // LZMA_STREAM_END can also have produced the last bytes.
            if (produced > 0 && !out(QByteArrayView(buffer.data(), static_cast<qsizetype>(produced))))
                return Result::Stopped;
            if (code == LZMA_STREAM_END)
                return Result::Ended;
            if (code == LZMA_MEMLIMIT_ERROR || code == LZMA_MEM_ERROR)
                return Result::TooMuchMemory;
            if (code == LZMA_BUF_ERROR)
                return Result::Going;
            if (code != LZMA_OK)
                return Result::Damaged;
            // Used-up input with room left in the buffer means nothing more is waiting. A
            // completely full buffer may hide further output, so the loop goes round again even
            // without input. When finish() meets a cut stream, the result is Going, not Ended.
            if (stream.avail_in == 0 && stream.avail_out != 0)
                return Result::Going;
        }
    }

private:
    lzma_stream stream = LZMA_STREAM_INIT;
    std::array<char, outputChunk> buffer {};
    bool ready = false;
};

} // namespace

GuideDecoder::GuideDecoder(qint64 sizeLimit, Sink sink)
    : limit(sizeLimit)
    , sink(std::move(sink))
{
}

// Defined here because unique_ptr needs the complete Codec type to delete it, and the header only
// declares that class.
GuideDecoder::~GuideDecoder() = default;

qint64 GuideDecoder::defaultSizeLimit()
{
    return sizeLimit.load();
}

void GuideDecoder::setDefaultSizeLimitForTesting(qint64 bytes)
{
    sizeLimit.store(bytes);
}

// Callers should not pass an empty piece before the end, since the xz codec takes one as the end
// of the input.
bool GuideDecoder::feed(QByteArrayView bytes)
{
    if (failed)
        return false;
    if (!started) {
        head.append(bytes);
        if (head.size() < formatHeadSize)
            return true;
        // The exchange empties head while first keeps the bytes alive for the codec. With pieces
        // of 4 and 3 bytes, the first call only stores its 4, and the second hands all 7 to
        // start().
        const QByteArray first = std::exchange(head, {});
        return start(first);
    }
    const Codec::Result result = codec->feed(bytes, [this](QByteArrayView out) { return deliver(out); });
    switch (result) {
    case Codec::Result::Going:
    case Codec::Result::Ended:
        return true;
    case Codec::Result::Stopped:
        failed = true;
        return false;
    case Codec::Result::Damaged:
        return fail(damagedText());
    case Codec::Result::TooMuchMemory:
        return fail(QCoreApplication::translate(
            "GuideDecoder", "The guide's compressed data needs too much memory to unpack."));
    }
    return false;
}

bool GuideDecoder::finish()
{
    if (failed)
        return false;
    if (!started) {
        // Input under six bytes gets its codec only now: a plain text of 3 bytes passes here in
        // one go, and an empty input becomes an empty plain guide.
        const QByteArray first = std::exchange(head, {});
        if (!start(first))
            return false;
    }
    // An empty piece lets xz see the end; the others ignore it.
    const Codec::Result result = codec->feed({}, [this](QByteArrayView out) { return deliver(out); });
    if (result == Codec::Result::Stopped) {
        failed = true;
        return false;
    }
    if (result == Codec::Result::Damaged || result == Codec::Result::TooMuchMemory)
        return fail(damagedText());
    // Going at this point means that the end mark never came. Plain input also ends in Going,
    // which is why expectsEnd() is asked.
    cut = result == Codec::Result::Going && codec->expectsEnd();
    return true;
}

bool GuideDecoder::start(QByteArrayView first)
{
    // This must be set before the feed() below, which would otherwise collect the bytes in head
    // again.
    started = true;
    if (isGzip(first))
        codec = std::make_unique<GzipCodec>();
    else if (isXz(first))
        codec = std::make_unique<XzCodec>();
    else
        codec = std::make_unique<PlainCodec>();
    return first.isEmpty() || feed(first);
}

bool GuideDecoder::deliver(QByteArrayView bytes)
{
    // A piece that would cross the limit is refused whole: with a limit of 100 and 90 written, 20
    // more bytes make 110, and none of them reach the sink. Exactly 100 is still allowed.
    if (written + bytes.size() > limit) {
        error = QCoreApplication::translate("GuideDecoder", "The guide is larger than %1 uncompressed.")
                    .arg(QLocale().formattedDataSize(limit, 0, QLocale::DataSizeTraditionalFormat));
        failed = true;
        return false;
    }
    written += bytes.size();
    // When the sink refuses, error stays empty, so the caller has to look for the reason on its
    // own side.
    return sink(bytes);
}

bool GuideDecoder::fail(const QString& text)
{
    error = text;
    failed = true;
    return false;
}
