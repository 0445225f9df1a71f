/*
 * Keeps the names and ids of cached catalogs in memory and answers substring queries over them on
 * several threads. fromCaches stamps each source's cache file, reuses or builds its sections in
 * parallel and lists them in source order. A search cuts the sections into pieces, has searchRange
 * sort each piece's matches into tiers, and joins the pieces again section by section. Sections
 * don't change once built and are shared by pointer, so threads read them without locks, and an
 * old result or a newer index can go on holding them. Within a section one entry number addresses
 * names, folded names and ids alike.
 */
#include "ui/globalsearch.h"

#include "providers/catalogcache.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>

namespace {

// Enough entries per piece of work that starting it costs little beside it, few enough that
// the largest section is searched by several threads at once.
constexpr qsizetype entriesPerPiece = 16384;

// The keys the loaders cache a source's sections under.
QStringList sectionKeysOf(SourceType type)
{
    if (isAccountSource(type))
        return { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series") };
    return { QStringLiteral("channel") };
}

// Code point by code point, as QString's case-insensitive search folds: a name contains a query,
// ignoring case, exactly when its folded form contains the query's folded form.
void appendFolded(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            out.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit));
            continue;
        }
        // A surrogate pair is folded as one code point, since letters beyond U+FFFF have case too:
        // U+10400 folds to U+10428. A surrogate without its partner falls through to the last line
        // and is handled as a single unit.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            const QChar pair[2] = { QChar::highSurrogate(folded), QChar::lowSurrogate(folded) };
            if (QChar::requiresSurrogates(folded))
                out.append(pair, 2);
            else
                out.append(QChar(char16_t(folded)));
            ++i;
            continue;
        }
        out.append(QChar(char16_t(QChar::toCaseFolded(char32_t(unit)))));
    }
}

QString foldedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendFolded(out, text);
    return out;
}

// The names "ab", "" and "cde" give the ends 2, 2 and 5, so an empty text still takes an entry and
// the numbering stays in step with the items. Ends are 32 bits wide, which bounds the units one
// buffer may hold.
void appendEntry(QString& buffer, std::vector<quint32>& ends, QStringView text)
{
    buffer.append(text);
    ends.push_back(quint32(buffer.size()));
}

// A stretch of one section's entries, searched as one piece of work.
struct Piece {
    // Not owned: the index being searched holds the section, and search() waits for all pieces
    // before it returns.
    const GlobalSearchSection* section;
    qsizetype first;
    qsizetype last;
    GlobalSearchSection::Matches matches;
};

// The tier is the outer loop, so a better match in a late piece comes before a weaker one in an
// early piece. With {5} in tier 0 and {2} in tier 1 of the first piece, and {20000} in tier 0 of
// the second, the result is 5, 20000, 2. The pieces must be in catalog order.
std::vector<quint32> joinedTiers(const Piece* first, const Piece* last)
{
    std::vector<quint32> entries;
    for (int tier = 0; tier < RelevanceRater::tierCount; ++tier) {
        for (const Piece* piece = first; piece != last; ++piece)
            entries.insert(entries.end(), piece->matches[tier].cbegin(), piece->matches[tier].cend());
    }
    return entries;
}

// The non-empty sections of a source of `type`, their entries from `itemsOf(key)`.
template <typename ItemsOf>
QList<GlobalSearchSectionPtr> sectionsOf(const QString& sourceName, SourceType type, ItemsOf itemsOf)
{
    QList<GlobalSearchSectionPtr> sections;
    const QStringList keys = sectionKeysOf(type);
    for (const QString& key : keys) {
        const QList<MediaItem> items = itemsOf(key);
        if (!items.isEmpty())
            sections.append(std::make_shared<const GlobalSearchSection>(sourceName, key, items));
    }
    return sections;
}

} // namespace

GlobalSearchSection::GlobalSearchSection(QString sourceName, QString sectionKey, const QList<MediaItem>& items)
    : source(std::move(sourceName))
    , key(std::move(sectionKey))
{
    // Summed up first so that each buffer is allocated once instead of growing with the items.
    qsizetype nameUnits = 0;
    qsizetype idUnits = 0;
    for (const MediaItem& item : items) {
        nameUnits += item.name.size();
        idUnits += item.id.size();
    }
    names.reserve(nameUnits);
    folded.reserve(nameUnits);
    ids.reserve(idUnits);
    nameEnds.reserve(items.size());
    foldedEnds.reserve(items.size());
    idEnds.reserve(items.size());
    for (const MediaItem& item : items) {
        appendEntry(names, nameEnds, item.name);
        appendFolded(folded, item.name);
        // Folded names get ends of their own, measured after folding, so nothing depends on a name
        // keeping its length.
        foldedEnds.push_back(quint32(folded.size()));
        appendEntry(ids, idEnds, item.id);
    }
}

QStringView GlobalSearchSection::slice(const QString& text, const std::vector<quint32>& ends, qsizetype entry)
{
    const qsizetype begin = entry == 0 ? 0 : ends[entry - 1];
    return QStringView(text).sliced(begin, ends[entry] - begin);
}

QString GlobalSearchSection::name(qsizetype entry) const
{
    return slice(names, nameEnds, entry).toString();
}

QString GlobalSearchSection::id(qsizetype entry) const
{
    return slice(ids, idEnds, entry).toString();
}

// An occurrence in the folded text that runs past the end of its entry's name is no match; the
// next one is looked for from the following unit. After a match the search goes on at the next
// entry.
GlobalSearchSection::Matches GlobalSearchSection::searchRange(
    const QString& query, qsizetype first, qsizetype last) const
{
    Matches matches;
    if (query.isEmpty() || first >= last)
        return matches;
    const RelevanceRater rater(query);
    const QString foldedQuery = foldedText(query);
    // Cut at the end of the last entry, so a piece doesn't scan into the next one's text.
    // Positions still count from the start of the whole buffer, as the ends do.
    const QStringView text = QStringView(folded).first(foldedEnds[last - 1]);
    qsizetype entry = first;
    qsizetype from = first == 0 ? 0 : foldedEnds[first - 1];
    while (entry < last) {
        const qsizetype at = text.indexOf(foldedQuery, from);
        if (at < 0)
            break;
        // Skips the entries that end at or before the occurrence, empty names included. It stops
        // before `last`, because `at` lies within the text and so below foldedEnds[last - 1].
        while (foldedEnds[entry] <= at)
            ++entry;
        // With the names "ab" and "cab" the ends are 2 and 5. The query "bc" is found at 1, but 1
        // + 2 > 2, so it only spans the seam and the search resumes at 2.
        if (at + foldedQuery.size() > foldedEnds[entry]) {
            from = at + 1;
            continue;
        }
        const QStringView name = slice(names, nameEnds, entry);
        // Rated on the name as it is, wrapped without a copy; `names` outlives the call. The rater
        // has the last word: an entry it finds not contained is dropped.
        const int tier = rater.containedTier(QString::fromRawData(name.data(), name.size()));
        if (tier != RelevanceRater::notContained)
            matches[tier].push_back(quint32(entry));
        from = foldedEnds[entry];
        ++entry;
    }
    return matches;
}

GlobalSearchEntry GlobalSearchGroup::entry(qsizetype row) const
{
    const qsizetype position = entries[row];
    return { section->sourceName(), section->sectionKey(), section->id(position), section->name(position), position };
}

GlobalSearchIndex::GlobalSearchIndex(QList<GlobalSearchSectionPtr> sections)
    : allSections(std::move(sections))
{
}

GlobalSearchResults GlobalSearchIndex::search(const QString& query) const
{
    GlobalSearchResults results { query, {} };
    if (query.isEmpty())
        return results;
    std::vector<Piece> pieces;
    for (const GlobalSearchSectionPtr& section : allSections) {
        // A section of 40000 entries becomes [0, 16384), [16384, 32768) and [32768, 40000); an
        // empty one gives no piece.
        for (qsizetype first = 0; first < section->size(); first += entriesPerPiece)
            pieces.push_back({ section.get(), first, std::min(first + entriesPerPiece, section->size()), {} });
    }
    // Each call writes only to its own piece, so the vector needs no lock but must not be resized
    // meanwhile.
    QtConcurrent::blockingMap(
        pieces, [&query](Piece& piece) { piece.matches = piece.section->searchRange(query, piece.first, piece.last); });
    const Piece* begin = pieces.data();
    for (const GlobalSearchSectionPtr& section : allSections) {
        const Piece* end = begin;
        // Pieces were made in section order, so those of one section form a single run starting
        // where the previous run ended.
        while (end != pieces.data() + pieces.size() && end->section == section.get())
            ++end;
        std::vector<quint32> entries = joinedTiers(begin, end);
        if (!entries.empty())
            results.groups.append({ section, std::move(entries) });
        begin = end;
    }
    return results;
}

GlobalSearchIndex::SourceStamp GlobalSearchIndex::stampOf(const SourceConfig& source)
{
    const QFileInfo file(CatalogCache::filePath(source.name));
    return { source.name, source.type, file.lastModified(), file.exists() ? file.size() : -1, {} };
}

GlobalSearchIndex GlobalSearchIndex::fromCaches(
    const QList<SourceConfig>& sources, const GlobalSearchIndex& previous, const HeldSections& held)
{
    const auto sameFile = [](const SourceStamp& a, const SourceStamp& b) {
        return a.name == b.name && a.type == b.type && a.modified == b.modified && a.size == b.size;
    };
    QList<SourceStamp> stamps;
    // Stamped before anything is read: if a file is rewritten in between, the stamp shows the
    // older state and the next build notices the change.
    for (const SourceConfig& source : sources)
        stamps.append(stampOf(source));
    QtConcurrent::blockingMap(stamps, [&](SourceStamp& stamp) {
        const auto kept = std::find_if(previous.stamps.cbegin(), previous.stamps.cend(),
            [&](const SourceStamp& old) { return sameFile(old, stamp); });
        // An unchanged file comes first, even for the held source, because its sections are folded
        // already. A source without a cache file has size -1 and gets no new sections.
        if (kept != previous.stamps.cend())
            stamp.sections = kept->sections;
        else if (stamp.size >= 0 && stamp.name == held.sourceName)
            stamp.sections
                = sectionsOf(stamp.name, stamp.type, [&held](const QString& key) { return held.sections.value(key); });
        else if (stamp.size >= 0)
            stamp.sections = sectionsOf(stamp.name, stamp.type, [&stamp](const QString& key) {
                CatalogCache::Section cached;
                return CatalogCache::load(stamp.name, key, cached) ? cached.items : QList<MediaItem>();
            });
    });
    GlobalSearchIndex index;
    for (const SourceStamp& stamp : std::as_const(stamps))
        index.allSections.append(stamp.sections);
    // Kept for the next fromCaches call, which compares against them as `previous`.
    index.stamps = std::move(stamps);
    return index;
}
