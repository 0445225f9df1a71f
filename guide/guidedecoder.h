#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Turns the bytes of a guide, as they arrive, into the bytes of its XML. gzip and xz are
// recognised by their first bytes, not by the name; anything else passes as it is. The output goes
// to the sink in pieces of at most a few hundred KiB, so nothing grows with the file, and stops at
// a limit on uncompressed bytes (a small file may inflate without end).
class GuideDecoder {
public:
    // Takes the next piece of XML; false stops the decoding.
    using Sink = std::function<bool(QByteArrayView)>;

    GuideDecoder(qint64 sizeLimit, Sink sink);
    ~GuideDecoder();
    GuideDecoder(const GuideDecoder&) = delete;
    GuideDecoder& operator=(const GuideDecoder&) = delete;

    // 2 GiB of XML, unless a test set a smaller limit.
    static qint64 defaultSizeLimit();
    static void setDefaultSizeLimitForTesting(qint64 bytes);

    // False once the data is found damaged, too large, or the sink stopped (see errorText()).
    bool feed(QByteArrayView bytes);
    // The end of the input. True unless something failed; a compressed stream that ended early
    // counts as done and is noted by wasCut().
    bool finish();

    bool wasCut() const { return cut; }
    qint64 outputBytes() const { return written; }
    // Plain text for the user; empty when the sink stopped the decoding.
    QString errorText() const { return error; }

    class Codec;

private:
    bool start(QByteArrayView head);
    bool deliver(QByteArrayView bytes);
    bool fail(const QString& text);

    qint64 limit;
    Sink sink;
    std::unique_ptr<Codec> codec;
    QByteArray head; // the first bytes, until there are enough to tell the format
    qint64 written = 0;
    bool started = false;
    bool failed = false;
    bool cut = false;
    QString error;
};
