#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>

// One JSON file per source under the application data folder's "catalog_cache". Stateless and
// synchronous; every read failure is a miss, every write failure is silent.
class CatalogCache {
public:
    struct Section {
        QList<Category> categories;
        QList<MediaItem> items;
        // Where the section's guide comes from (a playlist's own guide addresses); may be empty.
        QStringList guideUrls {};
    };

    static bool load(const QString& sourceName, const QString& section, Section& out);
    // Also takes back a failure mark of the section.
    static void save(const QString& sourceName, const QString& section, const Section& data);
    // Marks a section whose fetch failed. Its previous contents stay to be shown meanwhile, but a
    // loader does not take a catalog with a marked section for fresh.
    static void markFailed(const QString& sourceName, const QString& section);
    static QStringList failedSections(const QString& sourceName);
    static bool loadEpisodes(
        const QString& sourceName, const QString& seriesId, qint64 maxAgeSeconds, QList<Episode>& out);
    static void saveEpisodes(const QString& sourceName, const QString& seriesId, const QList<Episode>& episodes);
    // Where the files are, for whoever watches them for changes.
    static QString directory();
    static QString filePath(const QString& sourceName);
};
