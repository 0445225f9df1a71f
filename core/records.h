#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Kinds of configured source, in the order the source dialog offers them. The underlying type is
// fixed, so a record can hold any stored integer; a value other than Xtream and Strevia is
// treated like M3u wherever the program dispatches on the type.
enum class SourceType : qint32 {
    M3u = 0,
    Xtream = 1,
    Strevia = 2,
};

enum class MediaType : qint32 {
    Live = 0,
    Movie = 1,
    Series = 2,
    Episode = 3,
};

// Field names double as settings keys and cache JSON keys: keep them as they are.
struct SourceConfig {
    SourceType type = SourceType::M3u;
    QString name;
    QString url;
    QString username;
    QString password;
    QString liveExtension = QStringLiteral("m3u8");
    QString subscriptionKey;
    qint64 lastUpdated = 0;
    // Sent with every request of the source; empty for the program's own ("Mirovo Player/<version>").
    QString userAgent;
    // Guide addresses that add to or override the playlist's own, and a shift of its times in hours.
    QString guideUrl;
    double guideShiftHours = 0.0;
};

struct Category {
    QString id;
    QString name;
};

struct MediaItem {
    MediaType type = MediaType::Live;
    QString id;
    QString name;
    QString categoryId;
    QString iconUrl;
    QString containerExtension;
    QString streamUrl;
    double rating = 0.0;
    qint64 addedAt = 0;
    // Headers the stream's server wants, from the playlist; empty for the program's defaults.
    QString userAgent;
    QString referrer;
    // A sound-only station (a playlist's radio="true"): the player shows a card, not black video.
    bool radio = false;
    // How the guide knows this channel: the playlist's tvg-id (an Xtream panel's epg_channel_id)
    // and tvg-name; and the hours its guide times are shifted by (tvg-shift).
    QString guideId;
    QString guideName;
    double guideShiftHours = 0.0;
    // The channel's archive: the mode ("default", "append", "shift", "flussonic", "xc"; empty for
    // none), the days it holds, the playlist's address template and its correction in hours.
    QString catchupMode;
    qint32 catchupDays = 0;
    QString catchupSource;
    double catchupCorrectionHours = 0.0;
};

struct Episode {
    QString id;
    QString seriesName;
    qint32 season = 0;
    qint32 episodeNumber = 0;
    QString title;
    QString containerExtension;
};

// The one place where an episode becomes a playable entry; it is named after `seriesName`,
// not after the episode's own seriesName field.
MediaItem mediaItemFromEpisode(const Episode& episode, const QString& seriesName);

// Xtream accounts and Strevia subscriptions show the account tabs; everything else is a playlist.
inline bool isAccountSource(SourceType type)
{
    return type == SourceType::Xtream || type == SourceType::Strevia;
}
