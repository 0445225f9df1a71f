/*
 * Decides whether network debug output is on, prepares text for it and writes it to stderr. A
 * NetLogStream gathers its items in a buffer and prints them as one line when it is destroyed. It
 * writes them as given, so secrets must go through maskSecrets() before they are streamed.
 */
#include "app/netlog.h"

#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool readNetDebugSwitch()
{
    const char* value = std::getenv("MIROVO_NET_DEBUG");
    if (value == nullptr)
        return false;
    // Any value but 0 switches it on, even false.
    return QString::fromUtf8(value) != QLatin1String("0");
}

// How a query value appears in QUrl's readable form: Qt keeps delimiters such as '&', '=' and
// '#' encoded there while showing most other characters as they are.
QString asReadableQueryValue(const QString& secret)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("k"), secret);
    QUrl url(QStringLiteral("http://h/"));
    url.setQuery(query);
    const QString shown = url.toString();
    const qsizetype at = shown.indexOf(QLatin1String("k="));
    return at < 0 ? QString() : shown.mid(at + 2);
}

} // namespace

bool netDebugEnabled()
{
    // Read once, so later changes to the variable have no effect.
    static const bool enabled = readNetDebugSwitch();
    return enabled;
}

QString maskSecrets(QString text, const QStringList& secrets)
{
    static const QString mask = QStringLiteral("***");
    for (const QString& secret : secrets) {
        // Replacing an empty string would put the mask between all characters.
        if (secret.isEmpty())
            continue;
        text.replace(secret, mask);
        // For the secret a b&c these are a%20b%26c and a b%26c.
        for (const QString& form :
            { QString::fromLatin1(QUrl::toPercentEncoding(secret)), asReadableQueryValue(secret) }) {
            if (!form.isEmpty() && form != secret)
                text.replace(form, mask);
        }
    }
    return text;
}

QString netLogPreview(const QByteArray& body)
{
    constexpr qsizetype previewBytes = 2000;
    return QString::fromUtf8(body.left(previewBytes));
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
    // Text and newline go out in one call, so lines from different threads do not mix.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
