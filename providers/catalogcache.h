#pragma once

#include "core/records.h"

#include <QList>
#include <QString>

// One JSON file per source under the application data folder's "catalog_cache". Stateless and
// synchronous; every read failure is a miss, every write failure is silent.
class CatalogCache {
public:
    struct Section {
        QList<Category> categories;
        QList<MediaItem> items;
    };

    static bool load(const QString& sourceName, const QString& section, Section& out);
    static void save(const QString& sourceName, const QString& section, const Section& data);
    static bool loadEpisodes(
        const QString& sourceName, const QString& seriesId, qint64 maxAgeSeconds, QList<Episode>& out);
    static void saveEpisodes(const QString& sourceName, const QString& seriesId, const QList<Episode>& episodes);
};
