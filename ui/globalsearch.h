#pragma once

#include "core/records.h"
#include "ui/catalogsearch.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

// The search over every section of every stored source. Each section's names are kept twice in
// one buffer apiece: as they are, for showing and rating, and case folded once, so that a query
// finds its candidates in one pass over contiguous text. The matches are rated and ordered by the
// rules of the catalog tabs (RelevanceRater): by tier, equal tiers in catalog order.
class GlobalSearchSection {
public:
    GlobalSearchSection(QString sourceName, QString sectionKey, const QList<MediaItem>& items);

    const QString& sourceName() const { return source; }
    // The key the section is cached under: "live", "movie", "series" or "channel".
    const QString& sectionKey() const { return key; }
    qsizetype size() const { return qsizetype(nameEnds.size()); }
    QString name(qsizetype entry) const;
    QString id(qsizetype entry) const;

    // The entries from `first` up to `last` whose names contain `query` (ignoring letter case),
    // by tier, each tier in catalog order.
    using Matches = std::array<std::vector<quint32>, RelevanceRater::tierCount>;
    Matches searchRange(const QString& query, qsizetype first, qsizetype last) const;

private:
    // The entry `i` of a buffer spans [ends[i - 1], ends[i]).
    static QStringView slice(const QString& text, const std::vector<quint32>& ends, qsizetype entry);

    QString source;
    QString key;
    QString names;
    std::vector<quint32> nameEnds;
    QString folded;
    std::vector<quint32> foldedEnds;
    QString ids;
    std::vector<quint32> idEnds;
};

using GlobalSearchSectionPtr = std::shared_ptr<const GlobalSearchSection>;

// An entry of a result, enough to find it again once its source is shown.
struct GlobalSearchEntry {
    QString sourceName;
    QString sectionKey;
    QString id;
    QString name;
    qsizetype position = -1; // in the section as it was cached
};

// The matches of one section. The section is shared with the index it came from, so a result
// stays readable after the index was rebuilt.
struct GlobalSearchGroup {
    GlobalSearchSectionPtr section;
    std::vector<quint32> entries;

    GlobalSearchEntry entry(qsizetype row) const;
};

struct GlobalSearchResults {
    QString query;
    QList<GlobalSearchGroup> groups; // sources in stored order, each source's sections in cache order
};

// The sections of the stored sources, as the catalog caches hold them.
class GlobalSearchIndex {
public:
    GlobalSearchIndex() = default;
    explicit GlobalSearchIndex(QList<GlobalSearchSectionPtr> sections);

    // Sections of one source that are in memory already, by cache key: what the window shows of
    // a playlist is the parse of the bytes its cache holds.
    struct HeldSections {
        QString sourceName;
        QHash<QString, QList<MediaItem>> sections;
    };

    // Reads the cached sections of `sources`. A source whose cache file is unchanged since
    // `previous` was built keeps its sections from there instead of being read and folded again;
    // the source of `held` takes them from there instead of reading its cache, which for a large
    // playlist would stand a second catalog in memory beside the window's.
    static GlobalSearchIndex fromCaches(
        const QList<SourceConfig>& sources, const GlobalSearchIndex& previous, const HeldSections& held = {});

    // Every section with a match, the sections searched side by side. An empty query finds nothing.
    GlobalSearchResults search(const QString& query) const;

    const QList<GlobalSearchSectionPtr>& sections() const { return allSections; }

private:
    // A source's cache file as it was when its sections were read.
    struct SourceStamp {
        QString name;
        SourceType type = SourceType::M3u;
        QDateTime modified;
        qint64 size = -1;
        QList<GlobalSearchSectionPtr> sections;
    };

    static SourceStamp stampOf(const SourceConfig& source);

    QList<GlobalSearchSectionPtr> allSections;
    QList<SourceStamp> stamps;
};
