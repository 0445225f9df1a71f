#include "guide/guidedecoder.h"
#include "guide/xmltvreader.h"

#include <QUtf8StringView>

#include <cstdint>
#include <cstdlib>

namespace {

// Every text the reader hands on must be valid UTF-8 within its bound.
struct CheckingHandler : XmltvReader::Handler {
    static void check(const QByteArray& text, qsizetype limit)
    {
        if (text.size() > limit || !QUtf8StringView(text).isValidUtf8())
            std::abort();
    }
    void channel(const XmltvChannel& channel) override
    {
        for (const QByteArray& name : channel.displayNames)
            check(name, XmltvReader::nameLimit);
    }
    void programme(const XmltvProgramme& programme) override
    {
        check(programme.title, XmltvReader::titleLimit);
        check(programme.description, XmltvReader::descriptionLimit);
    }
};

} // namespace

// The bytes as a download delivers them: through the decoder (plain, gzip or xz by the first
// bytes) into the reader, in pieces whose size the first byte chooses.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 61;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    CheckingHandler handler;
    XmltvReader reader(handler);
    GuideDecoder decoder(64 * 1024 * 1024, [&reader](QByteArrayView xml) { return reader.feed(xml); });
    bool going = true;
    for (qsizetype at = 0; going && at < input.size(); at += piece)
        going = decoder.feed(input.sliced(at, std::min(piece, input.size() - at)));
    if (going && decoder.finish())
        reader.finish();
    return 0;
}
