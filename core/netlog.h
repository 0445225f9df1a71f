#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>

#include <memory>

// Whether MIROVO_NET_DEBUG switched the network trace on. Read once, on the first call from any
// thread, and fixed for the rest of the process: only the exact value "0" turns it off.
bool netDebugEnabled();

// A query value with "%" and "+" encoded beforehand: QUrlQuery leaves "+" as it is and takes
// "%XX" as already encoded, while the servers decode "+" as a space and every "%XX". The Xtream
// client sends credentials in this form, and the masking knows it.
QString literalQueryValue(const QString& value);

// The texts of `text` with every occurrence of each non-empty secret replaced by "***", in the
// plain form and in the forms a URL shows it in (percent-encoded, as a query value).
QString maskSecrets(QString text, const QStringList& secrets);
inline QString maskSecret(const QString& text, const QString& secret)
{
    return maskSecrets(text, QStringList { secret });
}

// The secrets a URL carries in itself: the password of its user info and the value of a
// "password" query item (as in the playlist links of Xtream panels).
QStringList urlCredentials(const QString& url);

// The response preview of a trace line: the body's first 2000 bytes, decoded as UTF-8.
QString netLogPreview(const QByteArray& body);

// netLogPreview with the secrets masked. A secret that the cut would show in part is hidden from
// its first byte on, and the preview then ends in "***".
QString maskedNetLogPreview(const QByteArray& body, const QStringList& secrets);

// One line of the network trace. Items are written with one space after each, strings verbatim;
// the line goes to stderr in one write with a line feed and a flush when the stream is destroyed,
// past Qt's message handler. Build one only after netDebugEnabled() returned true.
class NetLogStream {
public:
    NetLogStream();
    ~NetLogStream();
    NetLogStream(const NetLogStream&) = delete;
    NetLogStream& operator=(const NetLogStream&) = delete;

    template <typename T> NetLogStream& operator<<(const T& item)
    {
        *debug << item;
        return *this;
    }

private:
    QString buffer;
    std::unique_ptr<QDebug> debug;
};
