/*
 * Recognises web addresses and moves passwords out of them and back. passwordSpans finds the
 * ranges where a password can stand; splitAddressPassword cuts their text out, and
 * joinAddressPassword finds the ranges again, now empty, and fills them. Both work on the raw text
 * without decoding it, and the parts of the secret follow the order of the ranges, so a change to
 * passwordSpans affects both directions.
 */
#include "core/webaddress.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace {

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The parts of a password's values in a split secret; an address holds no line breaks.
QChar partSeparator()
{
    return QLatin1Char('\n');
}

qsizetype authorityEnd(const QString& address, qsizetype start)
{
    qsizetype end = start;
    while (end < address.size() && !QStringView(u"/?#").contains(address.at(end)))
        ++end;
    return end;
}

// Where the values of the password can stand, empty ones included, in the order of the address.
QList<Span> passwordSpans(const QString& address)
{
    QList<Span> spans;
    if (!isWebAddress(address))
        return spans;
    const qsizetype authorityStart = address.indexOf(QLatin1String("://")) + 3;
    const qsizetype end = authorityEnd(address, authorityStart);
    // The host cannot hold an "@": the last one ends the user info.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    // The first colon ends the user name, so a password may hold further colons.
    const qsizetype colon = address.indexOf(QLatin1Char(':'), authorityStart);
    if (at >= authorityStart && colon >= 0 && colon < at)
        spans.append({ colon + 1, at });

    const qsizetype fragment = address.indexOf(QLatin1Char('#'), end);
    const qsizetype queryEnd = fragment < 0 ? address.size() : fragment;
    const qsizetype question = address.indexOf(QLatin1Char('?'), end);
    if (question < 0 || question > queryEnd)
        return spans;
    const QLatin1String passwordItem("password=");
    for (qsizetype item = question + 1; item <= queryEnd;) {
        qsizetype itemEnd = address.indexOf(QLatin1Char('&'), item);
        if (itemEnd < 0 || itemEnd > queryEnd)
            itemEnd = queryEnd;
        // The "=" is part of the match, so an item such as "password2=x" is passed over.
        if (QStringView(address).mid(item, itemEnd - item).startsWith(passwordItem))
            spans.append({ item + passwordItem.size(), itemEnd });
        item = itemEnd + 1;
    }
    return spans;
}

} // namespace

bool isWebAddress(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool isServerAddress(const QString& address)
{
    const QUrl url(address);
    return isWebAddress(address) && url.isValid() && !url.host().isEmpty();
}

AddressPassword splitAddressPassword(const QString& address)
{
    const QList<Span> spans = passwordSpans(address);
    QStringList parts;
    bool carriesPassword = false;
    for (const Span& span : spans) {
        parts << address.mid(span.begin, span.end - span.begin);
        carriesPassword = carriesPassword || !parts.constLast().isEmpty();
    }
    // Empty values alone give no secret; two of them joined would be a lone separator, which is
    // not empty.
    if (!carriesPassword)
        return { address, QString() };
    QString stripped = address;
    for (qsizetype i = spans.size() - 1; i >= 0; --i)
        stripped.remove(spans.at(i).begin, spans.at(i).end - spans.at(i).begin);
    return { stripped, parts.join(partSeparator()) };
}

QString joinAddressPassword(const QString& address, const QString& secret)
{
    if (secret.isEmpty())
        return address;
    const QList<Span> spans = passwordSpans(address);
    const QStringList parts = secret.split(partSeparator());
    if (parts.size() != spans.size())
        return address;
    QString joined = address;
    for (qsizetype i = spans.size() - 1; i >= 0; --i) {
        // A filled range means the address already has a password there; the untouched address is
        // returned, not the partly filled copy.
        if (spans.at(i).begin != spans.at(i).end)
            return address;
        joined.insert(spans.at(i).begin, parts.at(i));
    }
    return joined;
}
