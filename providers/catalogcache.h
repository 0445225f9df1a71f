#pragma once

#include "core/records.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One file per source under the application data folder's "catalog_cache": JSON, or for a playlist
// the playlist's own bytes, which give its one section when read. Stateless and synchronous;
// every read failure is a miss, every write failure is silent.
class CatalogCache {
public:
    struct Section {
        QList<Category> categories;
        QList<MediaItem> items;
        // Where the section's guide comes from (a playlist's own guide addresses); may be empty.
        QStringList guideUrls {};
    };

    // What a source's file holds of the sections asked for, with the failure marks of all.
    struct Stored {
        QHash<QString, Section> sections;
        QStringList failedSections;
    };

    static bool load(const QString& sourceName, const QString& section, Section& out);
    // The sections `keys` in one read of the file; nothing when it cannot be read or is damaged.
    static std::optional<Stored> loadSections(const QString& sourceName, const QStringList& keys);
    // Also takes back a failure mark of the section.
    static void save(const QString& sourceName, const QString& section, const Section& data);
    // The outcome of a whole fetch in one write: the `saved` sections replace theirs and lose their
    // marks, the `failed` ones are marked and keep what they held.
    static void saveSections(
        const QString& sourceName, const QList<std::pair<QString, Section>>& saved, const QStringList& failed);
    // Marks a section whose fetch failed. Its previous contents stay to be shown meanwhile, but a
    // loader does not take a catalog with a marked section for fresh.
    static void markFailed(const QString& sourceName, const QString& section);
    static QStringList failedSections(const QString& sourceName);
    // Keeps a playlist as its source's whole cache, in place of any other contents: it holds
    // `section` and no failure marks.
    static void savePlaylist(const QString& sourceName, const QString& section, QByteArrayView playlist);
    // The section of a file that savePlaylist() wrote; nothing for any other, an older form included.
    static std::optional<Section> loadPlaylist(const QString& sourceName, const QString& section);
    static bool loadEpisodes(
        const QString& sourceName, const QString& seriesId, qint64 maxAgeSeconds, QList<Episode>& out);
    static void saveEpisodes(const QString& sourceName, const QString& seriesId, const QList<Episode>& episodes);
    // Where the files are, for whoever watches them for changes.
    static QString directory();
    static QString filePath(const QString& sourceName);
};
