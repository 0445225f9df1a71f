/*
 * Checks a generated catalog from several sides: its JSON through the program's own Xtream
 * mapping, its raw JSON types, its playlist through the M3U parser, its bytes for repeatability,
 * and its delivery over HTTP. Tests that need no network share one fixture of reduced size, built
 * on first use. The server test builds its own, because the catalog contains absolute URLs and the
 * base URL has to come from a server that already listens.
 */
#include "loopbackserver.h"
#include "scalefixture.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include "providers/m3uparser.h"
#include "providers/xtreammapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>

namespace {

// Base address written into the shared fixture's URLs. Nothing needs to listen there, since the
// tests that use it never send a request.
const QUrl server(QStringLiteral("http://127.0.0.1:8080"));

// Large enough for the share checks below to mean something. It is returned by value, so a test
// may change its copy, as the server test does with the playlist length.
ScaleFixture::Size smallSize()
{
    ScaleFixture::Size size;
    size.liveChannels = 3000;
    size.films = 4000;
    size.shows = 1000;
    size.categoriesPerSection = 40;
    size.playlistChannels = 5000;
    return size;
}

// Built on the first call and then kept for the whole run; being const, it can't be altered by one
// test for the next.
const ScaleFixture& smallFixture()
{
    static const ScaleFixture fixture(smallSize(), server);
    return fixture;
}

// The raw JSON of an action, before any mapping. Text that doesn't parse, or whose top level isn't
// an array, gives an empty array; a parse error also names the action in a warning.
QJsonArray arrayOf(const QString& action)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(smallFixture().answer(action), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("%s: %s", qPrintable(action), qPrintable(error.errorString()));
    return document.array();
}

bool hasNonAscii(const QString& text)
{
    for (const QChar c : text) {
        // Looks at UTF-16 units, so the surrogates of characters beyond the basic plane count as
        // well. "é" (0xE9) is a hit, "~" (0x7E) is not.
        if (c.unicode() >= 0x80)
            return true;
    }
    return false;
}

// Returns the body and, on request, the HTTP status, which is 0 when no HTTP answer came. Reading
// after deleteLater() works because the reply is deleted only once control is back in an event
// loop.
QByteArray fetch(QNetworkAccessManager& manager, const QUrl& url, int* status = nullptr)
{
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        qWarning("request did not finish");
    if (status != nullptr)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return reply->readAll();
}

} // namespace

// The catalog the scale benchmark measures with: what it generates must be what a big panel
// sends, or the figures say nothing.
class TestScaleFixture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sectionsHaveTheirSizeThroughTheMapping()
    {
        const ScaleFixture::Size size = smallSize();
        const ScaleFixture& fixture = smallFixture();
        for (const char* action : { "get_live_categories", "get_vod_categories", "get_series_categories" }) {
            const QList<Category> categories = XtreamMapping::categoriesFromJson(fixture.answer(QLatin1String(action)));
            QCOMPARE(categories.size(), size.categoriesPerSection);
            QSet<QString> names;
            for (const Category& category : categories)
                names.insert(category.name);
            // A repeated name would make the set smaller than the list.
            QCOMPARE(names.size(), categories.size());
        }
        // The expected count per section, with the media kind the mapping needs to read it.
        const struct {
            const char* action;
            MediaType kind;
            int count;
        } sections[] = { { "get_live_streams", MediaType::Live, size.liveChannels },
            { "get_vod_streams", MediaType::Movie, size.films }, { "get_series", MediaType::Series, size.shows } };
        for (const auto& section : sections) {
            const QList<MediaItem> items
                = XtreamMapping::entriesFromJson(fixture.answer(QLatin1String(section.action)), section.kind);
            // Counted after the mapping, so an entry that the mapping drops would show up here.
            QCOMPARE(items.size(), section.count);
            QSet<QString> ids;
            QSet<QString> categories;
            int nonAscii = 0;
            for (const MediaItem& item : items) {
                ids.insert(item.id);
                categories.insert(item.categoryId);
                nonAscii += hasNonAscii(item.name) ? 1 : 0;
                QVERIFY(!item.name.isEmpty());
            }
            // Ids must be unique within a section; each section starts with a fresh set.
            QCOMPARE(ids.size(), items.size());
            // Spread over most categories, and many names in other scripts or with accents.
            QVERIFY2(categories.size() > size.categoriesPerSection / 2, section.action);
            // For these sizes that means more than 300 channels, 400 films and 100 shows. The
            // action is passed as the message so that a failure names its section.
            QVERIFY2(nonAscii > section.count / 10, section.action);
        }
    }

    // The panel's JSON types: numbers for ids, strings for category ids, times and most ratings.
    void answersUseThePanelsTypes()
    {
        const QJsonObject live = arrayOf(QStringLiteral("get_live_streams")).first().toObject();
        // QJsonValue has a single number type, so isDouble() is also true for whole numbers such
        // as ids.
        QVERIFY(live.value(QLatin1String("stream_id")).isDouble());
        QVERIFY(live.value(QLatin1String("category_id")).isString());
        QVERIFY(live.value(QLatin1String("added")).isString());

        const QJsonArray films = arrayOf(QStringLiteral("get_vod_streams"));
        int ratingStrings = 0;
        QSet<QString> extensions;
        for (const QJsonValue& value : films) {
            const QJsonObject film = value.toObject();
            ratingStrings += film.value(QLatin1String("rating")).isString() ? 1 : 0;
            extensions.insert(film.value(QLatin1String("container_extension")).toString());
            QVERIFY(film.value(QLatin1String("added")).isString());
        }
        // Some ratings may be plain numbers, but more than 2000 of the 4000 films must carry a
        // string.
        QVERIFY(ratingStrings > films.size() / 2);
        QVERIFY(extensions.contains(QStringLiteral("mkv")) && extensions.contains(QStringLiteral("mp4")));

        // The shows are read through the mapping, which proves that their ratings and times also
        // convert to usable numbers.
        const QList<MediaItem> shows
            = XtreamMapping::entriesFromJson(smallFixture().answer(QStringLiteral("get_series")), MediaType::Series);
        int rated = 0;
        for (const MediaItem& show : shows) {
            rated += show.rating > 0 ? 1 : 0;
            // A time that failed to convert and came out as 0 would be caught here.
            QVERIFY(show.addedAt > 1500000000);
        }
        QVERIFY(rated > shows.size() / 2);
    }

    void playlistParsesToItsChannels()
    {
        const M3uParser::Result parsed = M3uParser::parse(QString::fromUtf8(smallFixture().playlist()));
        QCOMPARE(parsed.items.size(), smallSize().playlistChannels);
        // With 40 categories the two bounds accept 21 to 40, so some may go without a channel.
        QVERIFY(parsed.categories.size() > smallSize().categoriesPerSection / 2);
        QVERIFY(parsed.categories.size() <= smallSize().categoriesPerSection);
        const MediaItem& first = parsed.items.first();
        QVERIFY(first.streamUrl.startsWith(server.toString() + QStringLiteral("/live/")));
        QVERIFY(!first.categoryId.isEmpty());
    }

    void sameSeedSameBytes()
    {
        // Neither this fixture nor the shared one names a seed, so both use the default and must
        // agree byte for byte.
        const ScaleFixture again(smallSize(), server);
        const ScaleFixture other(smallSize(), server, ScaleFixture::defaultSeed + 1);
        for (const QString& action : XtreamFixture::catalogActions())
            QCOMPARE(again.answer(action), smallFixture().answer(action));
        QCOMPARE(again.playlist(), smallFixture().playlist());
        // One differing answer is enough to show that the seed has an effect.
        QVERIFY(other.answer(QStringLiteral("get_vod_streams"))
            != smallFixture().answer(QStringLiteral("get_vod_streams")));
    }

    void servesTheCatalogOnALoopbackServer()
    {
        LoopbackServer http;
        QVERIFY(http.listen());
        ScaleFixture::Size size = smallSize();
        size.playlistChannels = 100;
        // Built after listen() with the server's own address, so that the poster URLs inside the
        // catalog can be fetched below.
        const ScaleFixture fixture(size, http.baseUrl());
        fixture.install(http);
        QNetworkAccessManager manager;
        const QString api = http.baseUrl().toString() + ScaleFixture::apiPath();

        QCOMPARE(fetch(manager, QUrl(api + QStringLiteral("?username=a&password=b&action=get_vod_streams"))),
            fixture.answer(QStringLiteral("get_vod_streams")));
        // Without an "action" the same path answers the login.
        const QByteArray login = fetch(manager, QUrl(api + QStringLiteral("?username=a&password=b")));
        // Compared as a JSON number; the string "1" would not be equal.
        QCOMPARE(QJsonDocument::fromJson(login)
                     .object()
                     .value(QLatin1String("user_info"))
                     .toObject()
                     .value(QLatin1String("auth")),
            QJsonValue(1));
        QCOMPARE(fetch(manager, QUrl(http.baseUrl().toString() + ScaleFixture::playlistPath())), fixture.playlist());

        // Every logo and poster the catalog names is an image on the same server.
        const QList<MediaItem> films
            = XtreamMapping::entriesFromJson(fixture.answer(QStringLiteral("get_vod_streams")), MediaType::Movie);
        QString posterUrl;
        for (const MediaItem& film : films) {
            // Films without a poster are allowed. If none had one, posterUrl would stay empty and
            // the status check below would fail.
            if (!film.iconUrl.isEmpty()) {
                QVERIFY(film.iconUrl.startsWith(http.baseUrl().toString() + ScaleFixture::artPathPrefix()));
                posterUrl = film.iconUrl;
            }
        }
        int status = 0;
        const QByteArray poster = fetch(manager, QUrl(posterUrl), &status);
        QCOMPARE(status, 200);
        // The first four bytes of the PNG signature. The hex escape ends before "P", which is no
        // hex digit.
        QVERIFY(poster.startsWith("\x89PNG"));
        // Paths outside the catalog must still get a 404, so the installed routes don't swallow
        // every request.
        fetch(manager, QUrl(http.baseUrl().toString() + QStringLiteral("/elsewhere")), &status);
        QCOMPARE(status, 404);
    }
};

MIROVO_TEST_CORE_MAIN(TestScaleFixture)
#include "tst_scalefixture.moc"
