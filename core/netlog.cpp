/*
 * Keeps credentials out of the network trace and writes that trace to stderr. urlCredentials finds
 * the secrets in an address, maskSecrets replaces them in the spellings a URL can give them, and
 * maskedNetLogPreview moves its cut back before masking, because a secret shown in part would no
 * longer match. NetLogStream collects items in a string and writes them out in its destructor.
 */
#include "core/netlog.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool readNetDebugSwitch()
{
    const char* value = std::getenv("MIROVO_NET_DEBUG");
    if (value == nullptr)
        return false;
    return QString::fromUtf8(value) != QLatin1String("0");
}

// How a query value appears in QUrl's readable form: Qt keeps delimiters such as '&', '=' and
// '#' encoded there while showing most other characters as they are.
QString asReadableQueryValue(const QString& secret, bool sentLiterally)
{
    const QString value = sentLiterally ? literalQueryValue(secret) : secret;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("k"), value);
    QUrl url(QStringLiteral("http://h/"));
    url.setQuery(query);
    const QString shown = url.toString();
    // The scheme and host hold no "k=", so the first match is the query key and the value starts
    // two characters on.
    const qsizetype at = shown.indexOf(QLatin1String("k="));
    return at < 0 ? QString() : shown.mid(at + 2);
}

} // namespace

QString literalQueryValue(const QString& value)
{
    QString encoded = value;
    // The "%" goes first, or the one in "%2B" would be encoded again: "a+b" must give "a%2Bb", not
    // "a%252Bb".
    encoded.replace(QLatin1Char('%'), QLatin1String("%25"));
    encoded.replace(QLatin1Char('+'), QLatin1String("%2B"));
    return encoded;
}

bool netDebugEnabled()
{
    static const bool enabled = readNetDebugSwitch();
    return enabled;
}

QString maskSecrets(QString text, const QStringList& secrets)
{
    static const QString mask = QStringLiteral("***");
    for (const QString& secret : secrets) {
        // An empty search text matches at every position and would fill the text with masks.
        if (secret.isEmpty())
            continue;
        text.replace(secret, mask);
        for (const QString& form : { QString::fromLatin1(QUrl::toPercentEncoding(secret)),
                 asReadableQueryValue(secret, false), asReadableQueryValue(secret, true) }) {
            if (!form.isEmpty() && form != secret)
                text.replace(form, mask);
        }
    }
    return text;
}

QStringList urlCredentials(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    QStringList secrets;
    if (!parsed.password().isEmpty())
        secrets.append(parsed.password());
    const QString queryPassword = QUrlQuery(parsed).queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    if (!queryPassword.isEmpty())
        secrets.append(queryPassword);
    return secrets;
}

constexpr qsizetype previewBytes = 2000;

QString netLogPreview(const QByteArray& body)
{
    return QString::fromUtf8(body.left(previewBytes));
}

namespace {

// Where an occurrence of `form` starts that the preview's cut runs through, or -1.
qsizetype cutThrough(const QByteArray& body, const QByteArray& form)
{
    if (form.isEmpty() || body.size() <= previewBytes)
        return -1;
    // The earliest start at which the form ends past the cut: for 10 bytes that is 1991, since one
    // starting at 1990 ends exactly at 2000 and is shown whole.
    const qsizetype from = std::max<qsizetype>(0, previewBytes - form.size() + 1);
    const qsizetype at = body.mid(from, previewBytes - from + form.size()).indexOf(form);
    // The searched range also admits a start at 2000, which lies outside the preview and counts as
    // not found.
    return at < 0 || from + at >= previewBytes ? -1 : from + at;
}

} // namespace

QString maskedNetLogPreview(const QByteArray& body, const QStringList& secrets)
{
    qsizetype shown = previewBytes;
    for (const QString& secret : secrets) {
        for (const QByteArray& form : { secret.toUtf8(), QUrl::toPercentEncoding(secret) }) {
            const qsizetype at = cutThrough(body, form);
            // The earliest start wins when several secrets cross the limit.
            if (at >= 0)
                shown = std::min(shown, at);
        }
    }
    const QString preview = maskSecrets(QString::fromUtf8(body.left(shown)), secrets);
    return shown < previewBytes ? preview + QStringLiteral("***") : preview;
}

NetLogStream::NetLogStream()
    : debug(std::make_unique<QDebug>(&buffer))
{
    debug->setAutoInsertSpaces(true);
    debug->noquote();
}

NetLogStream::~NetLogStream()
{
    debug.reset(); // flushes the items into the buffer
    QByteArray line = buffer.toUtf8();
    line.append('\n');
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
