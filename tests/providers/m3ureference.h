#pragma once

#include "providers/m3uparser.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// The playlist algorithm written out step by step with regular expressions, as slow and as plain
// as possible: the fast parser must give exactly its results (tests and fuzzer compare the two).
namespace M3uReference {

inline QString extractAttr(const QString& line, const QString& attr)
{
    // Building an expression costs far more than matching it: keep one per attribute name.
    static QHash<QString, QRegularExpression> expressions;
    auto it = expressions.find(attr);
    if (it == expressions.end())
        it = expressions.insert(attr, QRegularExpression(attr + QStringLiteral("=\"([^\"]*)\"")));
    const QRegularExpressionMatch match = it->match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

inline M3uParser::Result parse(const QString& input)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    QString text = input;
    if (text.startsWith(QChar(QChar::ByteOrderMark)))
        text.remove(0, 1);

    M3uParser::Result result;
    QSet<QString> seenGroups;
    QString name;
    QString group;
    QString logo;
    const QStringList lines = text.split(lineBreak, Qt::KeepEmptyParts);
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("#EXTINF"), Qt::CaseInsensitive)) {
            const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
            name = comma < 0 ? QStringLiteral("Unnamed") : line.mid(comma + 1).trimmed();
            group = extractAttr(line, QStringLiteral("group-title"));
            logo = extractAttr(line, QStringLiteral("tvg-logo"));
            if (group.isEmpty())
                group = QStringLiteral("Uncategorized");
        } else if (line.startsWith(QLatin1Char('#'))) {
            continue;
        } else {
            if (name.isEmpty())
                continue;
            MediaItem item;
            item.type = MediaType::Live;
            item.id = line;
            item.name = name;
            item.categoryId = group;
            item.iconUrl = logo;
            item.streamUrl = line;
            result.items.append(item);
            if (!seenGroups.contains(group)) {
                seenGroups.insert(group);
                result.categories.append(Category { group, group });
            }
            name.clear();
            group.clear();
            logo.clear();
        }
    }
    return result;
}

// Empty and null strings count as equal, as everywhere else in the program.
inline bool sameItem(const MediaItem& a, const MediaItem& b)
{
    return a.type == b.type && a.id == b.id && a.name == b.name && a.categoryId == b.categoryId
        && a.iconUrl == b.iconUrl && a.containerExtension == b.containerExtension && a.streamUrl == b.streamUrl
        && a.rating == b.rating && a.addedAt == b.addedAt;
}

inline bool sameResult(const M3uParser::Result& a, const M3uParser::Result& b)
{
    if (a.items.size() != b.items.size() || a.categories.size() != b.categories.size())
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        if (!sameItem(a.items[i], b.items[i]))
            return false;
    }
    for (qsizetype i = 0; i < a.categories.size(); ++i) {
        if (a.categories[i].id != b.categories[i].id || a.categories[i].name != b.categories[i].name)
            return false;
    }
    return true;
}

} // namespace M3uReference
