/*
 * Turns the bodies of a player API into categories, entries and episodes. Categories and entries
 * are first read straight from the bytes by XtreamJson::Reader; when it gives up, the same body is
 * parsed into a QJsonDocument and mapped from there. Both ways have to give equal records, so a
 * change to a field or a conversion on one side needs its counterpart on the other. The column
 * table of a kind names the members for both. Episodes come in an object rather than an array, so
 * they are mapped from the document alone.
 */
#include "providers/xtreammapping.h"

#include "providers/m3uattributes.h"
#include "providers/xtreamjsonreader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <array>
#include <cmath>
#include <optional>

namespace {

// The members each kind of entry reads; a null name marks a field the kind leaves empty.
struct EntryColumns {
    QLatin1String id;
    QLatin1String icon;
    QLatin1String extension;
    QLatin1String rating;
    QLatin1String time;
    QLatin1String guideId;
    QLatin1String archive;
    QLatin1String archiveDays;
};

const EntryColumns& columnsFor(MediaType kind)
{
    // The tables are static because callers keep the returned reference while they map a whole
    // body.
    static const EntryColumns live { QLatin1String("stream_id"), QLatin1String("stream_icon"), QLatin1String(),
        QLatin1String(), QLatin1String(), QLatin1String("epg_channel_id"), QLatin1String("tv_archive"),
        QLatin1String("tv_archive_duration") };
    static const EntryColumns movie { QLatin1String("stream_id"), QLatin1String("stream_icon"),
        QLatin1String("container_extension"), QLatin1String("rating"), QLatin1String("added"), QLatin1String(),
        QLatin1String(), QLatin1String() };
    static const EntryColumns series { QLatin1String("series_id"), QLatin1String("cover"), QLatin1String(),
        QLatin1String("rating"), QLatin1String("last_modified"), QLatin1String(), QLatin1String(), QLatin1String() };
    switch (kind) {
    case MediaType::Live:
        return live;
    case MediaType::Series:
        return series;
    default:
        return movie;
    }
}

const QLatin1String nameKey("name");
const QLatin1String categoryIdKey("category_id");
const QLatin1String categoryNameKey("category_name");

// A live stream with tv_archive 1 keeps its last tv_archive_duration days (whole days, bounded as
// a playlist's are), played through the panel's timeshift address.
void takeArchive(MediaItem& item, double archive, double days)
{
    // The flag has already been converted to a number, so 1, "1" and true all pass, while a
    // missing flag reads as 0 and leaves the item without catch-up.
    if (archive != 1.0)
        return;
    static const QString xc = QStringLiteral("xc");
    item.catchupMode = xc;
    // The bound is compared before the cast, since converting a double beyond the range of qint32
    // is undefined. The cast drops the fraction, so 3.9 days count as 3.
    if (std::isfinite(days) && days > 0)
        item.catchupDays = days >= M3uAttributes::maxCatchupDays ? M3uAttributes::maxCatchupDays : qint32(days);
}

// Counterpart of the lambda in readEntries. An element that is no object arrives here as an empty
// one and still yields an item, with id "0" and empty texts, which keeps one record per element.
MediaItem entryFromObject(const QJsonObject& object, const EntryColumns& columns, MediaType kind)
{
    using namespace XtreamMapping;
    MediaItem item;
    item.type = kind;
    item.id = readIdentifier(object.value(columns.id));
    item.name = readText(object.value(nameKey));
    item.categoryId = readIdentifierText(object.value(categoryIdKey));
    item.iconUrl = readText(object.value(columns.icon));
    // The check is needed because a null name compares like an empty one in QJsonObject and would
    // find a member whose key is "". The reader's null names match nothing.
    if (!columns.extension.isNull())
        item.containerExtension = readText(object.value(columns.extension));
    if (!columns.rating.isNull())
        item.rating = readNumber(object.value(columns.rating));
    if (!columns.time.isNull())
        item.addedAt = readTime(object.value(columns.time));
    if (!columns.guideId.isNull()) {
        item.guideId = readText(object.value(columns.guideId));
        takeArchive(item, readNumber(object.value(columns.archive)), readNumber(object.value(columns.archiveDays)));
    }
    return item;
}

bool readCategories(const QByteArray& body, QList<Category>& categories)
{
    static const std::array<QLatin1String, 2> names { categoryIdKey, categoryNameKey };
    XtreamJson::Reader reader(body);
    // members follows the order of names: 0 is the id, 1 the name.
    return reader.readArrayOfObjects(names, categories, [](const std::array<XtreamJson::RawValue, 2>& members) {
        Category category;
        category.id = XtreamJson::identifierText(members[0]);
        category.name = XtreamJson::text(members[1]);
        return category;
    });
}

bool readEntries(const QByteArray& body, MediaType kind, QList<MediaItem>& entries)
{
    const EntryColumns& columns = columnsFor(kind);
    // Fields of a column the kind lacks have a null name, never match and stay empty or zero.
    const std::array<QLatin1String, 10> names { columns.id, nameKey, categoryIdKey, columns.icon, columns.extension,
        columns.rating, columns.time, columns.guideId, columns.archive, columns.archiveDays };
    XtreamJson::Reader reader(body);
    // Holds views into the body, so it must not outlive this call.
    XtreamJson::SharedTexts shared;
    // The indexes below are positions in names, so inserting or moving a column there means
    // renumbering them here.
    return reader.readArrayOfObjects(
        names, entries, [kind, &shared](const std::array<XtreamJson::RawValue, 10>& members) {
            MediaItem item;
            item.type = kind;
            item.id = XtreamJson::identifier(members[0]);
            item.name = XtreamJson::text(members[1]);
            item.categoryId = shared.identifierText(members[2]);
            item.iconUrl = XtreamJson::text(members[3]);
            item.containerExtension = shared.text(members[4]);
            item.rating = XtreamJson::number(members[5]);
            item.addedAt = XtreamJson::time(members[6]);
            item.guideId = XtreamJson::text(members[7]);
            takeArchive(item, XtreamJson::number(members[8]), XtreamJson::number(members[9]));
            return item;
        });
}

// Gives nothing for a fraction or a value outside 32 bits: 3.0 becomes 3, while 3.5 and 3000000000
// are refused.
std::optional<qint32> wholeInteger(double value)
{
    qint32 integer = 0;
    if (!JsonLexer::exactIntegral(value, integer))
        return std::nullopt;
    return integer;
}

// Accepts a number or a string holding one, so 3, "3" and "3.0" all give 3. An empty result, as
// for true, null or "x", lets each caller choose its own fallback.
std::optional<qint32> integerOf(const QJsonValue& value)
{
    if (value.isDouble())
        return wholeInteger(value.toDouble());
    if (!value.isString())
        return std::nullopt;
    bool converted = false;
    const double number = value.toString().toDouble(&converted); // blanks around it are skipped
    return converted ? wholeInteger(number) : std::nullopt;
}

Episode episodeFromObject(const QJsonObject& object, const QString& seriesName, qint32 season)
{
    using namespace XtreamMapping;
    Episode episode;
    episode.id = readIdentifier(object.value(QLatin1String("id")));
    episode.seriesName = seriesName;
    episode.season = season;
    episode.episodeNumber = readInteger(object.value(QLatin1String("episode_num")));
    episode.title = readText(object.value(QLatin1String("title")));
    episode.containerExtension = readText(object.value(QLatin1String("container_extension")));
    return episode;
}

// Seasons keyed by their number, in the order of QJsonObject::keys(): by key text, so season 10
// comes before season 2.
void appendKeyedSeasons(const QJsonObject& seasons, const QString& seriesName, QList<Episode>& episodes)
{
    const QStringList keys = seasons.keys();
    for (const QString& key : keys) {
        // A key that is not a number gives season 0, and its episodes are still kept.
        const qint32 season = XtreamMapping::readSeasonKey(key);
        const QJsonArray seasonEpisodes = seasons.value(key).toArray();
        for (const QJsonValue element : seasonEpisodes)
            episodes.append(episodeFromObject(element.toObject(), seriesName, season));
    }
}

// Seasons as a list of lists: an episode names its own season, or takes its list's place.
void appendListedSeasons(const QJsonArray& seasons, const QString& seriesName, QList<Episode>& episodes)
{
    for (qsizetype index = 0; index < seasons.size(); ++index) {
        // Places count from 1, so an episode without a usable season in the second list gets
        // season 2, while one that says "5" gets 5. An element that is no list adds no episodes
        // but still takes up its place.
        const auto place = static_cast<qint32>(index + 1);
        const QJsonArray seasonEpisodes = seasons.at(index).toArray();
        for (const QJsonValue element : seasonEpisodes) {
            const QJsonObject object = element.toObject();
            const qint32 season = integerOf(object.value(QLatin1String("season"))).value_or(place);
            episodes.append(episodeFromObject(object, seriesName, season));
        }
    }
}

} // namespace

namespace XtreamMapping {

QString readText(const QJsonValue& value)
{
    return value.toString();
}

// The number goes through readTime, so 12 and "12" give the same id, and a missing member gives
// "0".
QString readIdentifier(const QJsonValue& value)
{
    return QString::number(readTime(value));
}

// QVariant converts booleans, numbers and strings; null, arrays, objects and a missing member all
// convert to 0, so those skip building a variant of a possibly large container.
double readNumber(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        return value.toVariant().toDouble();
    default:
        return 0.0;
    }
}

// Has to agree with XtreamJson::time, which does the same for raw values; identifiers depend on
// both.
qint64 readTime(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        return value.toVariant().toLongLong();
    default:
        return 0;
    }
}

QString readIdentifierText(const QJsonValue& value)
{
    if (!value.isDouble())
        return value.toString();
    // Integers exactly; a double only when it is whole and within 64 bits.
    const QVariant number = value.toVariant();
    // Taking the integer directly keeps ids above 2^53 intact: as a double, 9007199254740993 would
    // turn into 9007199254740992.
    if (number.typeId() == QMetaType::LongLong)
        return QString::number(number.toLongLong());
    qint64 integer = 0;
    return JsonLexer::exactIntegral(number.toDouble(), integer) ? QString::number(integer) : QString();
}

// Unlike readInteger, this does not look into strings: 3 gives 3, but "3" gives 0, as does 3.5.
qint32 readStrictInteger(const QJsonValue& value)
{
    return value.toInt(0);
}

qint32 readInteger(const QJsonValue& value)
{
    return integerOf(value).value_or(0);
}

qint32 readSeasonKey(const QString& key)
{
    return key.toInt();
}

QList<Category> categoriesFromDocument(const QJsonDocument& document)
{
    // A document that holds no array, such as a failed parse or an error object, gives an empty
    // array here and so an empty list.
    const QJsonArray elements = document.array();
    QList<Category> categories;
    categories.reserve(elements.size());
    for (const QJsonValue element : elements) {
        const QJsonObject object = element.toObject();
        Category category;
        category.id = readIdentifierText(object.value(categoryIdKey));
        category.name = readText(object.value(categoryNameKey));
        categories.append(category);
    }
    return categories;
}

QList<MediaItem> entriesFromDocument(const QJsonDocument& document, MediaType kind)
{
    const EntryColumns& columns = columnsFor(kind);
    const QJsonArray elements = document.array();
    QList<MediaItem> entries;
    entries.reserve(elements.size());
    for (const QJsonValue element : elements)
        entries.append(entryFromObject(element.toObject(), columns, kind));
    return entries;
}

QJsonDocument documentFromJson(const QByteArray& body)
{
    // QJsonDocument rejects a body with malformed UTF-8 as a whole, so the bad bytes are replaced
    // first; otherwise one broken name would cost the entire catalog.
    return QJsonDocument::fromJson(JsonLexer::replaceMalformedUtf8(body));
}

// The seasons may come as an object keyed by number or as a list of lists; any other value gives
// no episodes. When info is missing or no object, the series name stays empty and the episodes are
// still read.
QList<Episode> episodesFromDocument(const QJsonDocument& document)
{
    const QJsonObject answer = document.object();
    const QString seriesName = readText(answer.value(QLatin1String("info")).toObject().value(nameKey));
    const QJsonValue seasons = answer.value(QLatin1String("episodes"));
    QList<Episode> episodes;
    if (seasons.isObject())
        appendKeyedSeasons(seasons.toObject(), seriesName, episodes);
    else if (seasons.isArray())
        appendListedSeasons(seasons.toArray(), seriesName, episodes);
    return episodes;
}

QList<Category> categoriesFromJson(const QByteArray& body)
{
    QList<Category> categories;
    // After a failed read the list may already hold the elements before the point where the reader
    // stopped. It is dropped, and the document is mapped into a new list from the start, so no
    // record appears twice.
    if (readCategories(body, categories))
        return categories;
    return categoriesFromDocument(documentFromJson(body));
}

QList<MediaItem> entriesFromJson(const QByteArray& body, MediaType kind)
{
    QList<MediaItem> entries;
    if (readEntries(body, kind, entries))
        return entries;
    return entriesFromDocument(documentFromJson(body), kind);
}

QList<Episode> episodesFromJson(const QByteArray& body)
{
    return episodesFromDocument(documentFromJson(body));
}

} // namespace XtreamMapping
