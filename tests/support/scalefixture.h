#pragma once

#include "loopbackserver.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

// The catalog of a big provider, generated: an Xtream account (live channels, films, shows) as
// the six answers of its player API, and an extended M3U playlist. Names come in several
// languages and scripts, entries carry logos or posters, each section has its categories with
// entries spread unevenly over them, and the JSON uses the panel's own types (ids as numbers,
// category ids, ratings, "added" and "last_modified" as strings). The same sizes, server and seed
// give the same bytes.
class ScaleFixture {
public:
    struct Size {
        int liveChannels = 50000;
        int films = 100000;
        int shows = 20000;
        int categoriesPerSection = 500;
        int playlistChannels = 200000;

        // The largest catalogs met: a playlist of a million channels and a million films.
        static Size million()
        {
            Size size;
            size.films = 1000000;
            size.playlistChannels = 1000000;
            return size;
        }
    };

    static constexpr quint32 defaultSeed = 20260914;

    // Logos, posters and stream URLs point at `server`, the loopback server the catalog is
    // installed on, so that nothing a window does with them leaves the machine.
    ScaleFixture(const Size& size, const QUrl& server, quint32 seed = defaultSeed);

    // The answer of "/player_api.php" for an action of XtreamFixture::catalogActions(); the empty
    // action gives the login answer, any other action an empty array.
    QByteArray answer(const QString& action) const;
    QByteArray playlist() const;

    static QString apiPath(); // "/player_api.php"
    static QString playlistPath(); // "/scale.m3u"
    static QString artPathPrefix(); // "/art/": logos and posters

    // Answers the player API by action (every user name and password is taken), the playlist, and
    // every path under the art prefix with one small image; everything else stays 404.
    void install(LoopbackServer& server) const;

private:
    QHash<QString, QByteArray> answers;
    QByteArray playlistText;
};
