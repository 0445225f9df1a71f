#pragma once

#include "m3ureference.h"

#include "providers/m3uparser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

// How the playlist tests parse: the bytes as the loader hands them over, the text they decode to,
// and the step-by-step reference must all give the same result.
namespace M3uParseChecks {

// One channel written as "name|group|logo|url": compact enough for data tables.
inline QString describe(const MediaItem& item)
{
    return QStringList { item.name, item.categoryId, item.iconUrl, item.streamUrl }.join(QLatin1Char('|'));
}

inline QStringList describeItems(const M3uParser::Result& result)
{
    QStringList lines;
    for (const MediaItem& item : result.items)
        lines << describe(item);
    return lines;
}

inline QStringList categoryNames(const M3uParser::Result& result)
{
    QStringList names;
    for (const Category& category : result.categories)
        names << category.name;
    return names;
}

// Every channel is a live entry whose id is its URL, and every category is named after its id.
inline void verifyInvariants(const M3uParser::Result& result)
{
    for (const MediaItem& item : result.items) {
        QCOMPARE(item.type, MediaType::Live);
        QCOMPARE(item.id, item.streamUrl);
        QVERIFY(!item.id.isEmpty());
        QVERIFY(!item.name.isEmpty());
        QVERIFY(!item.categoryId.isEmpty());
        QVERIFY(item.containerExtension.isEmpty());
        QCOMPARE(item.rating, 0.0);
        QCOMPARE(item.addedAt, qint64(0));
    }
    for (const Category& category : result.categories)
        QCOMPARE(category.id, category.name);
}

// Parses the bytes, checks the result against that of their text and the reference's, and
// returns it.
inline M3uParser::Result parseLikeReference(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const M3uParser::Result result = M3uParser::parse(bytes);
    const M3uParser::Result fromText = M3uParser::parse(text);
    const M3uParser::Result reference = M3uReference::parse(text);
    if (!M3uReference::sameResult(result, reference)) {
        qWarning().noquote() << "fast:     " << describeItems(result).mid(0, 100) << categoryNames(result);
        qWarning().noquote() << "reference:" << describeItems(reference).mid(0, 100) << categoryNames(reference);
    }
    [&] {
        QVERIFY(M3uReference::sameResult(result, reference));
        QVERIFY(M3uReference::sameResult(fromText, reference));
    }();
    return result;
}

// The same for a playlist that writes every entry with a title and an address.
inline M3uParser::Result parseChecked(const QByteArray& bytes)
{
    const M3uParser::Result result = parseLikeReference(bytes);
    verifyInvariants(result);
    return result;
}

inline M3uParser::Result parseChecked(const QString& text)
{
    return parseChecked(text.toUtf8());
}

} // namespace M3uParseChecks
