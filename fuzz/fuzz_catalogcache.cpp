// Raw bytes as a source's cache file. Every reading of the cache must equal a reading of the same
// bytes through QJsonDocument, and saving must keep every other key as QJsonDocument sees it.
#include "providers/catalogcache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

const QString kSource = QStringLiteral("fuzz");
const QString kSeries = QStringLiteral("1");
// checkLoads reads each of these sections; checkSave replaces only the first.
const QStringList kSections = { QStringLiteral("live"), QStringLiteral("movie"), QString() };

// The path depends on XDG_DATA_HOME and the application names, so it is right only after
// LLVMFuzzerInitialize has set them. It has to be the file CatalogCache uses for kSource, or the
// raw bytes would never reach the code under test.
QString cacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache/")
        + kSource + QStringLiteral(".json");
}

// Aborts instead of returning an error, because libFuzzer reports an abort as a crash and keeps
// the input that led to it. Unlike assert(), it also works in builds that define NDEBUG.
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

// Replaces the whole file. The QFile closes at the end of the function, which flushes the bytes
// before CatalogCache opens the same path.
void writeRaw(const QByteArray& bytes)
{
    QFile file(cacheFile());
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the cache file");
    file.write(bytes);
}

QByteArray readRaw()
{
    QFile file(cacheFile());
    check(file.open(QIODevice::ReadOnly), "cannot read the cache file");
    return file.readAll();
}

// The expected view of the cache file. Bytes that do not parse, and a root that is not an object,
// such as "[1]", give nothing; the checks then expect loads to find nothing and saves to start
// from an empty object.
std::optional<QJsonObject> referenceDocument(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A 64-bit integer stored either as a JSON number or as a decimal string: 5000000000 and
// "5000000000" give the same result. A string that does not parse, a number with a fraction and
// any other kind of value give 0.
qint64 referenceInteger64(const QJsonValue& value)
{
    if (!value.isString())
        return value.toInteger();
    bool ok = false;
    const qint64 result = value.toString().toLongLong(&ok);
    return ok ? result : 0;
}

// Builds the section that load() must return. The QJsonValue conversions define the handling of
// odd input: a missing key or a wrong kind of value gives the field's empty value, and an array
// element that is not an object still adds an entry, so "items": [5] means one item with empty
// fields.
CatalogCache::Section referenceSection(const QJsonObject& object)
{
    CatalogCache::Section section;
    for (const QJsonValue& value : object.value(QStringLiteral("categories")).toArray()) {
        const QJsonObject o = value.toObject();
        section.categories.append(
            { o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("name")).toString() });
    }
    for (const QJsonValue& value : object.value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = value.toObject();
        MediaItem item;
        // Takes any stored int without a range check, so 7 stays 7; a missing or fractional value
        // gives 0, which is MediaType::Live.
        item.type = static_cast<MediaType>(o.value(QStringLiteral("type")).toInt());
        item.id = o.value(QStringLiteral("id")).toString();
        item.name = o.value(QStringLiteral("name")).toString();
        item.categoryId = o.value(QStringLiteral("categoryId")).toString();
        item.iconUrl = o.value(QStringLiteral("iconUrl")).toString();
        item.containerExtension = o.value(QStringLiteral("containerExtension")).toString();
        item.streamUrl = o.value(QStringLiteral("streamUrl")).toString();
        item.userAgent = o.value(QStringLiteral("userAgent")).toString();
        item.referrer = o.value(QStringLiteral("referrer")).toString();
        item.rating = o.value(QStringLiteral("rating")).toDouble();
        item.addedAt = referenceInteger64(o.value(QStringLiteral("addedAt")));
        item.radio = o.value(QStringLiteral("radio")).toBool();
        item.guideId = o.value(QStringLiteral("guideId")).toString();
        item.guideName = o.value(QStringLiteral("guideName")).toString();
        item.guideShiftHours = o.value(QStringLiteral("guideShiftHours")).toDouble();
        item.catchupMode = o.value(QStringLiteral("catchupMode")).toString();
        item.catchupDays = o.value(QStringLiteral("catchupDays")).toInt();
        item.catchupSource = o.value(QStringLiteral("catchupSource")).toString();
        item.catchupCorrectionHours = o.value(QStringLiteral("catchupCorrectionHours")).toDouble();
        section.items.append(item);
    }
    for (const QJsonValue& value : object.value(QStringLiteral("guideUrls")).toArray())
        section.guideUrls.append(value.toString());
    return section;
}

// The same rules as in referenceSection: an element that is not an object becomes an episode with
// empty fields and is not skipped.
QList<Episode> referenceEpisodes(const QJsonArray& list)
{
    QList<Episode> episodes;
    for (const QJsonValue& value : list) {
        const QJsonObject o = value.toObject();
        Episode episode;
        episode.id = o.value(QStringLiteral("id")).toString();
        episode.seriesName = o.value(QStringLiteral("seriesName")).toString();
        episode.season = o.value(QStringLiteral("season")).toInt();
        episode.episodeNumber = o.value(QStringLiteral("episodeNumber")).toInt();
        episode.title = o.value(QStringLiteral("title")).toString();
        episode.containerExtension = o.value(QStringLiteral("containerExtension")).toString();
        episodes.append(episode);
    }
    return episodes;
}

// Compares in order and field by field. A field added to MediaItem has to be added here and in
// referenceSection, or a difference in it goes unnoticed. The doubles are compared exactly, since
// both sides should come from the same digits.
bool sameItems(const QList<MediaItem>& a, const QList<MediaItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const MediaItem& x = a[i];
        const MediaItem& y = b[i];
        if (x.type != y.type || x.id != y.id || x.name != y.name || x.categoryId != y.categoryId
            || x.iconUrl != y.iconUrl || x.containerExtension != y.containerExtension || x.streamUrl != y.streamUrl
            || x.userAgent != y.userAgent || x.referrer != y.referrer || x.rating != y.rating || x.addedAt != y.addedAt
            || x.radio != y.radio || x.guideId != y.guideId || x.guideName != y.guideName
            || x.guideShiftHours != y.guideShiftHours || x.catchupMode != y.catchupMode
            || x.catchupDays != y.catchupDays || x.catchupSource != y.catchupSource
            || x.catchupCorrectionHours != y.catchupCorrectionHours)
            return false;
    }
    return true;
}

// The sizes are compared first, so the loop can index both category lists with one counter.
bool sameSection(const CatalogCache::Section& a, const CatalogCache::Section& b)
{
    if (a.categories.size() != b.categories.size() || a.guideUrls != b.guideUrls)
        return false;
    for (qsizetype i = 0; i < a.categories.size(); ++i) {
        if (a.categories[i].id != b.categories[i].id || a.categories[i].name != b.categories[i].name)
            return false;
    }
    return sameItems(a.items, b.items);
}

bool sameEpisodes(const QList<Episode>& a, const QList<Episode>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].seriesName != b[i].seriesName || a[i].season != b[i].season
            || a[i].episodeNumber != b[i].episodeNumber || a[i].title != b[i].title
            || a[i].containerExtension != b[i].containerExtension)
            return false;
    }
    return true;
}

// Compares the loads with the reference while the file still holds the raw input, so it has to run
// before checkSave.
void checkLoads(const std::optional<QJsonObject>& reference)
{
    for (const QString& name : kSections) {
        CatalogCache::Section loaded;
        const bool found = CatalogCache::load(kSource, name, loaded);
        // Only the presence of the key decides, not its value: {"live": 5} must load successfully
        // as an empty section, because toObject() turns the 5 into an empty object.
        check(found == (reference && reference->contains(name)), "load result");
        if (found)
            check(sameSection(loaded, referenceSection(reference->value(name).toObject())), "loaded section");
    }

    const QJsonObject episodes = reference ? reference->value(QStringLiteral("episodes")).toObject() : QJsonObject();
    const QJsonObject entry = episodes.value(kSeries).toObject();
    const qint64 savedAt = referenceInteger64(entry.value(QStringLiteral("savedAt")));
    // The input can set savedAt to any 64-bit value, and the subtraction could overflow qint64:
    // with the lowest value, -9223372036854775808, the age is above the qint64 maximum. The wider
    // type gives the true age.
    const __int128 age = __int128(QDateTime::currentSecsSinceEpoch()) - savedAt;
    // With the largest limit, an entry without savedAt, whose age then counts from 1970, is still
    // accepted; only an extremely negative savedAt makes it too old.
    const qint64 maxAge = std::numeric_limits<qint64>::max();
    QList<Episode> loaded;
    const bool found = CatalogCache::loadEpisodes(kSource, kSeries, maxAge, loaded);
    check(found == (episodes.contains(kSeries) && age < maxAge), "loadEpisodes result");
    if (found)
        check(sameEpisodes(loaded, referenceEpisodes(entry.value(QStringLiteral("list")).toArray())), "episodes");
}

// Takes the object by value, so the removal leaves the caller's object as it was.
QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

// Reads back what CatalogCache wrote. A missing file, an indented one or a root that is not an
// object ends the run in check(), so the dereference below happens only with a value.
QJsonObject savedDocument()
{
    const QByteArray saved = readRaw();
    // JSON strings hold a line feed only in escaped form, so a raw one could come only from
    // formatting between the tokens.
    check(!saved.contains('\n'), "saved file is not compact");
    const std::optional<QJsonObject> document = referenceDocument(saved);
    check(document.has_value(), "saved file is not a JSON object");
    return *document;
}

// QJsonDocument matches a name that starts with a raw byte order mark with the mark but lists it
// without, so objects holding one cannot be compared member by member.
bool comparable(const QByteArray& bytes)
{
    // A string value that starts with the mark matches too; that merely skips the comparison of
    // keys for this input.
    return !bytes.contains("\"\xEF\xBB\xBF");
}

// Saves a section and then a series' episodes, each over the same input bytes. After each save the
// replaced key must read back as written, and the others must equal those of the reference.
void checkSave(const QByteArray& bytes, const std::optional<QJsonObject>& reference)
{
    // The texts hold quotes, a non-ASCII letter and a line feed to exercise escaping, and
    // 5000000000 does not fit in 32 bits. The values are matched to the MediaItem fields by
    // position, so a new order of those fields changes their meaning here.
    const CatalogCache::Section section { { { QStringLiteral("c"), QStringLiteral("Café \"1\"") } },
        { MediaItem { MediaType::Movie, QStringLiteral("7"), QStringLiteral("n\n"), {}, {}, QStringLiteral("mkv"), {},
            6.5, 5000000000, {}, {} } } };
    CatalogCache::save(kSource, kSections[0], section);
    const QJsonObject afterSave = savedDocument();
    // The saved key is removed from both sides, since it may differ. For input without a reference
    // the right side is empty, so the file may hold nothing but the new section.
    check(!comparable(bytes)
            || without(afterSave, kSections[0]) == without(reference.value_or(QJsonObject()), kSections[0]),
        "save changed other keys");
    CatalogCache::Section loaded;
    check(CatalogCache::load(kSource, kSections[0], loaded) && sameSection(loaded, section), "saved section");

    // Puts the input back, so that saveEpisodes also merges into the fuzzed bytes and not into the
    // document save() has just written.
    writeRaw(bytes);
    const QList<Episode> episodes { Episode {
        QStringLiteral("e1"), QStringLiteral("S"), 1, 2, QStringLiteral("t"), {} } };
    CatalogCache::saveEpisodes(kSource, kSeries, episodes);
    const QJsonObject afterEpisodes = savedDocument();
    const QString episodesKey = QStringLiteral("episodes");
    // An "episodes" value that is not an object counts as empty, so after the save only the new
    // series may stand there.
    const QJsonObject oldSeries = reference ? reference->value(episodesKey).toObject() : QJsonObject();
    check(!comparable(bytes)
            || without(afterEpisodes, episodesKey) == without(reference.value_or(QJsonObject()), episodesKey),
        "saveEpisodes changed other keys");
    // One level deeper than the check above: the series beside kSeries must survive the save as
    // well.
    check(!comparable(bytes)
            || without(afterEpisodes.value(episodesKey).toObject(), kSeries) == without(oldSeries, kSeries),
        "saveEpisodes changed other series");
    QList<Episode> loaded2;
    // A limit of 86400 seconds, one day, also requires that saveEpisodes stored a recent time with
    // the entry.
    check(CatalogCache::loadEpisodes(kSource, kSeries, 86400, loaded2) && sameEpisodes(loaded2, episodes),
        "saved episodes");
}

} // namespace

// libFuzzer calls this once before the first input. The directory object is static because
// QTemporaryDir deletes its folder when destroyed; a local one would remove it on return. The
// environment variable and the names have to be set before cacheFile() is called, as they form the
// path.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where possible: every save syncs the file to disk.
    static QTemporaryDir root(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/mirovo-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/mirovo-fuzz-XXXXXX"));
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Mirovo"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirovo Player"));
    // writeRaw opens the file without creating folders, so the cache folder has to exist before
    // the first input.
    QDir().mkpath(QFileInfo(cacheFile()).path());
    return 0;
}

// Runs the checks for one input. writeRaw replaces whatever the previous input left in the file,
// and one reference, parsed from the input itself, serves both the loads and the saves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    writeRaw(bytes);
    const std::optional<QJsonObject> reference = referenceDocument(bytes);
    checkLoads(reference);
    checkSave(bytes, reference);
    return 0;
}
