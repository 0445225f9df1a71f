/*
 * Stores a source's catalog in a file at a path derived from its name, either as a JSON object or
 * as the raw playlist of a single section. load() and loadSections() test for the playlist form
 * first and otherwise scan the JSON, building records just for the members asked for. The JSON
 * saves read the present file, carry the members they keep across as compact text, append the new
 * ones and write the file anew. savePlaylist() reads nothing beforehand and puts the playlist in
 * place of what was there. JSON that is malformed anywhere counts as a miss when loading and
 * contributes nothing when saving.
 */
#include "providers/catalogcache.h"

#include "core/filenames.h"
#include "core/wholefile.h"
#include "providers/boundedreply.h"
#include "providers/catalogcachejson.h"
#include "providers/catalogcacheplaylist.h"
#include "providers/catalogcacherecords.h"
#include "providers/m3uparser.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QStandardPaths>
#include <QtNumeric>

#include <algorithm>
#include <optional>

namespace {

using Key = JsonScanner::Key;
// Top-level or "episodes" members kept as compact JSON text, in the order first seen.
using Members = QList<std::pair<QString, QByteArray>>;

// These two keys sit at the top level beside the sections, so a section with either name would
// collide with them.
const QString kEpisodesKey = QStringLiteral("episodes");
const QString kFailedSectionsKey = QStringLiteral("failedSections");
// A JSON file as large as the largest catalog answer taken from a server by default, or a cached
// playlist as large as the largest one taken now; a larger file is a miss.
constexpr qint64 maxJsonFileBytes = qint64(512) * 1024 * 1024;

// The setting can raise the limit but not push it below 512 MiB: with 100 MiB set, a 300 MiB JSON
// file is still read, while with 1024 MiB set the limit is 1024 MiB plus the room for a playlist's
// header. The setting is looked up again on each call.
qint64 maxCacheFileBytes()
{
    return std::max(maxJsonFileBytes, BoundedReply::catalogAnswerMaxBytes() + CatalogCachePlaylist::maxHeaderBytes);
}

QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache");
}

// A cached playlist gets the ".json" ending too, since savePlaylist() writes to this same path.
// The form of a file therefore has to be found from its content, and saving in one form replaces a
// file in the other.
QString cacheFilePath(const QString& sourceName)
{
    return cacheDir() + QLatin1Char('/') + fileStemFor(sourceName) + QStringLiteral(".json");
}

std::optional<QByteArray> readCacheFile(const QString& sourceName)
{
    return readFileWhole(cacheFilePath(sourceName), maxCacheFileBytes());
}

// The section `name` of a cached playlist, parsed; nothing when the playlist holds another one.
std::optional<CatalogCache::Section> playlistSection(
    const CatalogCachePlaylist::Contents& contents, const QString& name)
{
    // Compared before parsing, so asking for another section does not cost a parse of the whole
    // playlist.
    if (contents.section != name)
        return std::nullopt;
    M3uParser::Result parsed = M3uParser::parse(contents.playlist);
    return CatalogCache::Section { std::move(parsed.categories), std::move(parsed.items), std::move(parsed.guideUrls) };
}

// The object's text, member by member, so the whole of it never stands in memory beside its parts.
bool writeObject(QIODevice& out, const Members& members)
{
    // Holds the separator and the key of one member; the value is written straight from the list.
    // Two members a and b come out as {"a":1,"b":2}, and an empty list as {}.
    QByteArray key;
    if (!out.putChar('{'))
        return false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        key.clear();
        if (i > 0)
            key.append(',');
        JsonText::appendKey(key, members[i].first);
        const QByteArray& value = members[i].second;
        // A short write counts as failure as well, and ends the object at once instead of going on
        // after a gap.
        if (out.write(key) != key.size() || out.write(value) != value.size())
            return false;
    }
    return out.putChar('}');
}

void writeCacheFile(const QString& sourceName, const Members& members)
{
    writeFileWhole(cacheFilePath(sourceName), [&members](QIODevice& file) { return writeObject(file, members); });
}

// --- Reading ---------------------------------------------------------------------------------

Category readCategory(JsonScanner& json)
{
    // The callback has to consume the value that belongs to the key, by reading or by skipping it,
    // or the scanner would not stand at the next key. Unknown keys are skipped, and members
    // missing from the text keep their defaults. The other record readers here follow the same
    // pattern.
    Category category;
    json.readObject([&](const Key& key) {
        if (key.is(QLatin1StringView("id")))
            category.id = json.readString();
        else if (key.is(QLatin1StringView("name")))
            category.name = json.readString();
        else
            json.skipValue();
    });
    return category;
}

// The keys must stay the same as those appendEpisode() writes; one renamed on one side alone would
// be skipped here and leave its field at the default.
Episode readEpisode(JsonScanner& json)
{
    Episode episode;
    json.readObject([&](const Key& key) {
        if (key.is(QLatin1StringView("id")))
            episode.id = json.readString();
        else if (key.is(QLatin1StringView("seriesName")))
            episode.seriesName = json.readString();
        else if (key.is(QLatin1StringView("season")))
            episode.season = json.readNumber().toInt();
        else if (key.is(QLatin1StringView("episodeNumber")))
            episode.episodeNumber = json.readNumber().toInt();
        else if (key.is(QLatin1StringView("title")))
            episode.title = json.readString();
        else if (key.is(QLatin1StringView("containerExtension")))
            episode.containerExtension = json.readString();
        else
            json.skipValue();
    });
    return episode;
}

// Elements of the wrong type read as empty objects, so they still give one record each.
template <typename Record, typename ReadRecord> QList<Record> readList(JsonScanner& json, ReadRecord readRecord)
{
    QList<Record> records;
    json.readArray([&] { records.append(readRecord(json)); });
    return records;
}

QStringList readStrings(JsonScanner& json)
{
    QStringList strings;
    json.readArray([&] { strings.append(json.readString()); });
    return strings;
}

// A missing list stays empty, which is what sectionText() relies on when it leaves out
// "guideUrls".
CatalogCache::Section readSection(JsonScanner& json)
{
    CatalogCache::Section section;
    json.readObject([&](const Key& key) {
        if (key.is(QLatin1StringView("categories")))
            section.categories = readList<Category>(json, readCategory);
        else if (key.is(QLatin1StringView("items")))
            section.items = readList<MediaItem>(json, CatalogCacheRecords::readItem);
        else if (key.is(QLatin1StringView("guideUrls")))
            section.guideUrls = readStrings(json);
        else
            json.skipValue();
    });
    return section;
}

// A series' episodes with the time they were saved, in seconds since the epoch. An entry without
// "savedAt" keeps 0, so it looks as old as 1970 and fails the usual age limits in loadEpisodes().
struct EpisodeEntry {
    qint64 savedAt = 0;
    QList<Episode> list;
};

EpisodeEntry readEpisodeEntry(JsonScanner& json)
{
    EpisodeEntry entry;
    json.readObject([&](const Key& key) {
        if (key.is(QLatin1StringView("savedAt")))
            entry.savedAt = CatalogCacheRecords::readInteger64(json);
        else if (key.is(QLatin1StringView("list")))
            entry.list = readList<Episode>(json, readEpisode);
        else
            json.skipValue();
    });
    return entry;
}

// Reads the top-level member `name` with readValue; the whole text must be well-formed, and of
// repeated keys the last one counts, as with QJsonDocument.
template <typename Value, typename ReadValue>
std::optional<Value> readTopLevel(const QByteArray& text, const QString& name, ReadValue readValue)
{
    JsonScanner json(text);
    if (!json.atDocumentObject())
        return std::nullopt;
    // Stays empty when the member is absent, so the caller gets the same answer for a missing
    // member as for a damaged text.
    std::optional<Value> found;
    json.readObject([&](const Key& key) {
        if (key.text() == name)
            found = readValue(json);
        else
            json.skipValue();
    });
    // Can be asked only after the scan has gone through the whole text. A file cut off behind the
    // wanted member is thus refused, although that member was read completely.
    if (!json.finishedCleanly())
        return std::nullopt;
    return found;
}

// Looks up one series inside the "episodes" object; the entries of the other series are skipped
// without building their records. Empty when the series has no entry.
std::optional<EpisodeEntry> readEpisodesEntry(JsonScanner& json, const QString& seriesId)
{
    std::optional<EpisodeEntry> found;
    json.readObject([&](const Key& key) {
        if (key.text() == seriesId)
            found = readEpisodeEntry(json);
        else
            json.skipValue();
    });
    return found;
}

// --- Writing ---------------------------------------------------------------------------------

// The members of the object at `json`, compacted; `claim` sees every key first and may consume
// the value itself (returning true). Of repeated keys the last value wins.
template <typename Claim> Members collectMembers(JsonScanner& json, Claim claim)
{
    Members members;
    QHash<QString, qsizetype> indexOf;
    json.readObject([&](const Key& key) {
        QString name = key.text();
        // A claim that returns true must have consumed the value, and one that returns false must
        // have left it untouched, because copyValue() reads it next.
        if (claim(json, name))
            return;
        QByteArray value;
        json.copyValue(value);
        const auto known = indexOf.constFind(name);
        if (known != indexOf.constEnd()) {
            // The value is replaced where the key first stood: {"a":1,"b":2,"a":3} gives a with 3,
            // then b with 2.
            members[*known].second = std::move(value);
        } else {
            // Has to come before the append: the size is still the index the new member will get,
            // and the name has not been moved away yet.
            indexOf.insert(name, members.size());
            members.append({ std::move(name), std::move(value) });
        }
    });
    return members;
}

// The top-level members of an existing file; nothing when it is not a well-formed JSON object,
// which is thereby replaced whole.
template <typename Claim> std::optional<Members> collectTopLevel(const QByteArray& text, Claim claim)
{
    JsonScanner json(text);
    if (!json.atDocumentObject())
        return std::nullopt;
    // The claim runs during the scan, before the text is known to be well-formed. What it stored
    // outside must be discarded by the caller when this function returns nothing.
    Members members = collectMembers(json, claim);
    if (!json.finishedCleanly())
        return std::nullopt;
    return members;
}

// The members of the source's present file that a save keeps. The file's text goes as soon as
// they are copied out, before the new text is built.
template <typename Claim> std::optional<Members> keptMembers(const QString& sourceName, Claim claim)
{
    // A file that could not be read stands as an empty text, which is no JSON object. A first save
    // therefore takes the same path as one over a damaged file.
    return collectTopLevel(readCacheFile(sourceName).value_or(QByteArray()), claim);
}

// Skips the value of the member called `name` and drops it from the copy.
auto dropMember(QStringView name)
{
    // The view is captured, not a copy of the string, so the string behind it must outlive the
    // returned function. saveEpisodes() uses it up within the call that owns the series id.
    return [name](JsonScanner& json, const QString& key) {
        if (key != name)
            return false;
        json.skipValue();
        return true;
    };
}

// Turns a list of members into the text of one nested object, so that it can itself be the value
// of a member. It goes through writeObject() with a buffer in memory in place of the file.
QByteArray objectText(const Members& members)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    writeObject(buffer, members);
    return out;
}

void appendCategory(QByteArray& out, const Category& category)
{
    out.append('{');
    JsonText::appendKey(out, QLatin1StringView("id"));
    JsonText::appendString(out, category.id);
    out.append(',');
    JsonText::appendKey(out, QLatin1StringView("name"));
    JsonText::appendString(out, category.name);
    out.append('}');
}

// The first member is written out by hand because it takes no comma before it; the helpers used
// for the rest put in their own.
void appendEpisode(QByteArray& out, const Episode& episode)
{
    out.append('{');
    JsonText::appendKey(out, QLatin1StringView("id"));
    JsonText::appendString(out, episode.id);
    JsonText::appendTextMember(out, QLatin1StringView("seriesName"), episode.seriesName);
    JsonText::appendIntegerMember(out, QLatin1StringView("season"), episode.season);
    JsonText::appendIntegerMember(out, QLatin1StringView("episodeNumber"), episode.episodeNumber);
    JsonText::appendTextMember(out, QLatin1StringView("title"), episode.title);
    JsonText::appendTextMember(out, QLatin1StringView("containerExtension"), episode.containerExtension);
    out.append('}');
}

template <typename Record, typename AppendRecord>
void appendList(QByteArray& out, const QList<Record>& records, AppendRecord appendRecord)
{
    out.append('[');
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendRecord(out, records[i]);
    }
    out.append(']');
}

void appendStrings(QByteArray& out, const QStringList& strings)
{
    appendList(out, strings, [](QByteArray& text, const QString& string) { JsonText::appendString(text, string); });
}

QByteArray sectionText(const CatalogCache::Section& data)
{
    QByteArray out;
    // An estimate to spare repeated growth, not a limit: 10 categories and 1000 items reserve 64 +
    // 480 + 320000 = 320544 bytes, and longer records still fit by growing.
    out.reserve(64 + data.categories.size() * 48 + data.items.size() * 320);
    out.append('{');
    JsonText::appendKey(out, QLatin1StringView("categories"));
    appendList(out, data.categories, appendCategory);
    out.append(',');
    JsonText::appendKey(out, QLatin1StringView("items"));
    appendList(out, data.items, CatalogCacheRecords::appendItem);
    // Written only when there are some, so that such a section reads as before.
    if (!data.guideUrls.isEmpty()) {
        out.append(',');
        JsonText::appendKey(out, QLatin1StringView("guideUrls"));
        appendStrings(out, data.guideUrls);
    }
    out.append('}');
    return out;
}

QByteArray stringsText(const QStringList& strings)
{
    QByteArray out;
    appendStrings(out, strings);
    return out;
}

// The members a save keeps, without the sections `replaced` and without the failure marks, which
// are read into `failed` for the caller to write back amended.
Members keptWithoutMarks(const QString& sourceName, const QStringList& replaced, QStringList& failed)
{
    // The marks are claimed and not copied, so the old list cannot end up in the file beside the
    // amended one. Replaced sections are skipped without copying their text, which may be large.
    std::optional<Members> members = keptMembers(sourceName, [&](JsonScanner& json, const QString& key) {
        if (key == kFailedSectionsKey) {
            failed = readStrings(json);
            return true;
        }
        if (!replaced.contains(key))
            return false;
        json.skipValue();
        return true;
    });
    if (!members) {
        failed.clear(); // read from a file that turned out damaged further on
        return Members();
    }
    return *members;
}

QByteArray episodeEntryText(const QList<Episode>& episodes, qint64 savedAt)
{
    QByteArray out;
    out.append('{');
    JsonText::appendKey(out, QLatin1StringView("savedAt"));
    JsonText::appendInteger(out, savedAt);
    out.append(',');
    JsonText::appendKey(out, QLatin1StringView("list"));
    appendList(out, episodes, appendEpisode);
    out.append('}');
    return out;
}

} // namespace

// On a miss `out` is left as it was. A miss may mean no readable file, a damaged one, or one that
// does not hold the section.
bool CatalogCache::load(const QString& sourceName, const QString& section, Section& out)
{
    const std::optional<QByteArray> text = readCacheFile(sourceName);
    if (!text)
        return false;
    const std::optional<CatalogCachePlaylist::Contents> playlist = CatalogCachePlaylist::read(*text);
    std::optional<Section> found
        = playlist ? playlistSection(*playlist, section) : readTopLevel<Section>(*text, section, readSection);
    if (!found)
        return false;
    out = std::move(*found);
    return true;
}

// Reads several sections and the failure marks in a single pass over the file. Nothing is returned
// when the file cannot be read or is damaged; a sound file with none of the keys gives an empty
// Stored instead, so a caller can tell the two apart.
std::optional<CatalogCache::Stored> CatalogCache::loadSections(const QString& sourceName, const QStringList& keys)
{
    const std::optional<QByteArray> text = readCacheFile(sourceName);
    if (!text)
        return std::nullopt;
    Stored stored;
    if (const std::optional<CatalogCachePlaylist::Contents> playlist = CatalogCachePlaylist::read(*text)) {
        // Dereferenced without a check because the name passed is the playlist's own section, for
        // which playlistSection() does return a value.
        if (keys.contains(playlist->section))
            stored.sections.insert(playlist->section, *playlistSection(*playlist, playlist->section));
        return stored;
    }
    JsonScanner json(*text);
    if (!json.atDocumentObject())
        return std::nullopt;
    json.readObject([&](const Key& key) {
        const QString name = key.text();
        if (keys.contains(name))
            stored.sections.insert(name, readSection(json));
        else if (name == kFailedSectionsKey)
            stored.failedSections = readStrings(json);
        else
            json.skipValue();
    });
    // Sections already read are given up as well when the text proves malformed later on.
    if (!json.finishedCleanly())
        return std::nullopt;
    return stored;
}

void CatalogCache::save(const QString& sourceName, const QString& section, const Section& data)
{
    saveSections(sourceName, { { section, data } }, {});
}

// Replaces the sections in `saved`, keeps the others as they are and updates the failure marks in
// the same write. With marks "a" and "b" in the file, saving "a" while "c" failed leaves "b" and
// "c". A section in both lists ends up marked, since the failures are added after the saved ones
// are cleared.
void CatalogCache::saveSections(
    const QString& sourceName, const QList<std::pair<QString, Section>>& saved, const QStringList& failed)
{
    QStringList savedKeys;
    for (const auto& [key, data] : saved)
        savedKeys << key;
    QStringList marks;
    Members members = keptWithoutMarks(sourceName, savedKeys, marks);
    for (const QString& key : savedKeys)
        marks.removeAll(key);
    for (const QString& key : failed) {
        if (!marks.contains(key))
            marks.append(key);
    }
    // When no mark is left the member is not written at all; the old one was already left out of
    // the kept members.
    if (!marks.isEmpty())
        members.append({ kFailedSectionsKey, stringsText(marks) });
    for (const auto& [key, data] : saved)
        members.append({ key, sectionText(data) });
    writeCacheFile(sourceName, members);
}

// Nothing of the present file is carried over: other sections, episodes and failure marks stored
// there are gone after this.
void CatalogCache::savePlaylist(const QString& sourceName, const QString& section, QByteArrayView playlist)
{
    writeFileWhole(cacheFilePath(sourceName),
        [&](QIODevice& file) { return CatalogCachePlaylist::write(file, section, playlist); });
}

// Answers from the playlist form alone. A JSON file gives nothing here even if it holds the
// section, where load() would find it.
std::optional<CatalogCache::Section> CatalogCache::loadPlaylist(const QString& sourceName, const QString& section)
{
    const std::optional<QByteArray> text = readCacheFile(sourceName);
    if (!text)
        return std::nullopt;
    const std::optional<CatalogCachePlaylist::Contents> playlist = CatalogCachePlaylist::read(*text);
    return playlist ? playlistSection(*playlist, section) : std::nullopt;
}

// Adds the mark without touching the section's stored data: with no saved sections nothing is
// replaced, so an earlier copy stays loadable.
void CatalogCache::markFailed(const QString& sourceName, const QString& section)
{
    saveSections(sourceName, {}, { section });
}

// An unreadable file, a damaged one and one without marks all give an empty list.
QStringList CatalogCache::failedSections(const QString& sourceName)
{
    const std::optional<QByteArray> text = readCacheFile(sourceName);
    if (!text)
        return QStringList();
    return readTopLevel<QStringList>(*text, kFailedSectionsKey, readStrings).value_or(QStringList());
}

bool CatalogCache::loadEpisodes(
    const QString& sourceName, const QString& seriesId, qint64 maxAgeSeconds, QList<Episode>& out)
{
    const std::optional<QByteArray> text = readCacheFile(sourceName);
    if (!text)
        return false;
    // The outer optional is empty when the file is damaged or has no "episodes", the inner one
    // when the series has no entry. value_or() folds both into one miss.
    const std::optional<EpisodeEntry> entry
        = readTopLevel<std::optional<EpisodeEntry>>(*text, kEpisodesKey, [&](JsonScanner& json) {
              return readEpisodesEntry(json, seriesId);
          }).value_or(std::nullopt);
    if (!entry)
        return false;
    // Only a "savedAt" far before the epoch overflows the age, and that entry is stale anyway.
    qint64 age = 0;
    // An entry exactly as old as the limit is already stale: with a limit of 3600, one saved 3599
    // seconds ago is used and one saved 3600 seconds ago is not.
    if (qSubOverflow(QDateTime::currentSecsSinceEpoch(), entry->savedAt, &age) || age >= maxAgeSeconds)
        return false;
    out = entry->list;
    return true;
}

// Replaces the entry of one series, stamped with the present time. The entries of other series are
// copied as text and keep their own "savedAt", so saving one does not make the others look fresh.
void CatalogCache::saveEpisodes(const QString& sourceName, const QString& seriesId, const QList<Episode>& episodes)
{
    Members series;
    std::optional<Members> members = keptMembers(sourceName, [&](JsonScanner& json, const QString& key) {
        if (key != kEpisodesKey)
            return false;
        // Takes the series out of the object one by one, without the entry about to be replaced.
        // The claim keeps "episodes" from being copied whole, as it is written back below.
        series = collectMembers(json, dropMember(seriesId));
        return true;
    });
    if (!members) {
        members.emplace();
        series.clear(); // read from a file that turned out damaged further on
    }
    series.append({ seriesId, episodeEntryText(episodes, QDateTime::currentSecsSinceEpoch()) });
    members->append({ kEpisodesKey, objectText(series) });
    writeCacheFile(sourceName, *members);
}

QString CatalogCache::directory()
{
    return cacheDir();
}

QString CatalogCache::filePath(const QString& sourceName)
{
    return cacheFilePath(sourceName);
}
