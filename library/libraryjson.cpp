/*
 * Writes library entries as a JSON document and reads such a document back, strictly. Reading
 * checks the envelope first (format, keys, version) and then entry after entry, collecting into a
 * local result. The first problem ends it with a translated reason and no entries, so a caller
 * gets the complete list or nothing. Writer and reader share the key constants below, which
 * therefore are the file format.
 */
#include "library/libraryjson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Renaming a key, or the format name, makes files written before unreadable: the old name is then
// unknown and refused.
const QString formatKey = QStringLiteral("format");
const QString versionKey = QStringLiteral("version");
const QString entriesKey = QStringLiteral("entries");
const QString formatName = QStringLiteral("Mirovo Player library");
constexpr int version = 1;

const QString sourceKey = QStringLiteral("source");
const QString sectionKey = QStringLiteral("section");
const QString keyKey = QStringLiteral("key");
const QString altKeyKey = QStringLiteral("altKey");
const QString nameKey = QStringLiteral("name");
const QString typeKey = QStringLiteral("type");
const QString categoryKey = QStringLiteral("categoryId");
const QString iconKey = QStringLiteral("iconUrl");
const QString containerKey = QStringLiteral("containerExtension");
const QString seriesKey = QStringLiteral("seriesKey");
const QString favouriteKey = QStringLiteral("favouriteRank");
const QString playedKey = QStringLiteral("lastPlayedMs");
const QString positionKey = QStringLiteral("positionMs");
const QString durationKey = QStringLiteral("durationMs");
const QString finishedKey = QStringLiteral("finished");

// Every field is written, defaults included. The type goes out as its number, so the numeric
// values of MediaType are part of the format and must not be reordered.
QJsonObject objectOf(const LibraryEntry& entry)
{
    return QJsonObject { { sourceKey, entry.source }, { sectionKey, entry.section }, { keyKey, entry.key },
        { altKeyKey, entry.altKey }, { nameKey, entry.name }, { typeKey, int(entry.type) },
        { categoryKey, entry.categoryId }, { iconKey, entry.iconUrl }, { containerKey, entry.containerExtension },
        { seriesKey, entry.seriesKey }, { favouriteKey, entry.favouriteRank }, { playedKey, entry.lastPlayedMs },
        { positionKey, entry.positionMs }, { durationKey, entry.durationMs }, { finishedKey, entry.finished } };
}

// An empty result means that all keys are known; otherwise it is the first stranger, for the
// message.
QString unknownKeyIn(const QJsonObject& object, const QSet<QString>& known)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!known.contains(it.key()))
            return it.key();
    }
    return QString();
}

// Whole numbers of milliseconds or places, which a double holds exactly up to 2^53.
bool readCount(const QJsonObject& object, const QString& key, qint64& value)
{
    const QJsonValue field = object.value(key);
    if (field.isUndefined())
        return true;
    constexpr double largest = 9007199254740992.0;
    const double number = field.toDouble(-1);
    // The order matters: the bounds are tested before the cast to qint64, which is undefined for a
    // double out of its range. The last test refuses fractions: 1.5 becomes 1 and no longer
    // compares equal. Anything but a number has already failed on isDouble().
    if (!field.isDouble() || number < 0 || number > largest || number != double(qint64(number)))
        return false;
    value = qint64(number);
    return true;
}

// A required text must be present and not empty, an optional one may be either missing or empty.
// Any other JSON type fails in both cases, even null.
bool readText(const QJsonObject& object, const QString& key, QString& value, bool required)
{
    const QJsonValue field = object.value(key);
    if (field.isUndefined())
        return !required;
    value = field.toString();
    return field.isString() && (!required || !value.isEmpty());
}

bool isSection(const QString& section)
{
    return section == LibrarySection::live || section == LibrarySection::movie || section == LibrarySection::series
        || section == LibrarySection::channels || section == LibrarySection::episode;
}

// The chain stops at the first bad field, leaving `entry` partly filled, so the entry is usable
// only when this returns true. Source, section and key are the required fields; without them the
// entry could not be matched to anything.
bool readEntry(const QJsonObject& object, LibraryEntry& entry)
{
    qint64 type = 0;
    const QJsonValue finished = object.value(finishedKey);
    const bool fields = readText(object, sourceKey, entry.source, true)
        && readText(object, sectionKey, entry.section, true) && readText(object, keyKey, entry.key, true)
        && readText(object, altKeyKey, entry.altKey, false) && readText(object, nameKey, entry.name, false)
        && readText(object, categoryKey, entry.categoryId, false) && readText(object, iconKey, entry.iconUrl, false)
        && readText(object, containerKey, entry.containerExtension, false)
        && readText(object, seriesKey, entry.seriesKey, false) && readCount(object, typeKey, type)
        && readCount(object, favouriteKey, entry.favouriteRank) && readCount(object, playedKey, entry.lastPlayedMs)
        && readCount(object, positionKey, entry.positionMs) && readCount(object, durationKey, entry.durationMs)
        && (finished.isUndefined() || finished.isBool());
    entry.type = MediaType(type);
    entry.finished = finished.toBool();
    // A missing type reads as 0. The upper bound is Episode, so an enumerator added behind it
    // needs this test moved along, or its entries are written but refused on reading. Negative
    // numbers were turned away by readCount().
    return fields && isSection(entry.section) && type <= qint64(MediaType::Episode);
}

LibraryJson::Reading refused(const QString& why)
{
    return { {}, why };
}

} // namespace

namespace LibraryJson {

// The entries are written in the order given and without any check; read() is the one that
// validates.
QByteArray write(const QList<LibraryEntry>& entries)
{
    QJsonArray list;
    for (const LibraryEntry& entry : entries)
        list.append(objectOf(entry));
    const QJsonObject root { { formatKey, formatName }, { versionKey, version }, { entriesKey, list } };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Entries are not compared with each other: two with the same key are both returned, in file
// order. An empty list is a valid reading.
Reading read(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return refused(
            QCoreApplication::translate("LibraryJson", "The file is not JSON (%1 at byte %2). Nothing was imported.")
                .arg(error.errorString(), QString::number(error.offset)));
    const QJsonObject root = document.object();
    // object() of a document holding an array is simply empty, so taking it before the isObject()
    // test does no harm.
    if (!document.isObject() || root.value(formatKey).toString() != formatName)
        return refused(QCoreApplication::translate(
            "LibraryJson", "The file is not a library exported by Mirovo Player. Nothing was imported."));
    // An unknown key refuses the file instead of being dropped, so a misspelt or newer field is
    // reported, not silently lost.
    if (const QString unknown = unknownKeyIn(root, { formatKey, versionKey, entriesKey }); !unknown.isEmpty())
        return refused(
            QCoreApplication::translate("LibraryJson", "The file holds the unknown key \"%1\". Nothing was imported.")
                .arg(unknown));
    // A version that is missing or no whole number reads as -1 and fails like a different one.
    if (root.value(versionKey).toInt(-1) != version || !root.value(entriesKey).isArray())
        return refused(QCoreApplication::translate(
            "LibraryJson", "The file is a library of another version of Mirovo Player. Nothing was imported."));

    // Has to name every key objectOf() writes; a field added there alone would make read() refuse
    // the files write() produces.
    static const QSet<QString> entryKeys { sourceKey, sectionKey, keyKey, altKeyKey, nameKey, typeKey, categoryKey,
        iconKey, containerKey, seriesKey, favouriteKey, playedKey, positionKey, durationKey, finishedKey };
    Reading reading;
    const QJsonArray list = root.value(entriesKey).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An element that is no object becomes an empty one here, passes the key test for lack of
        // keys, and is caught by isObject() below.
        const QJsonObject object = list.at(i).toObject();
        if (const QString unknown = unknownKeyIn(object, entryKeys); !unknown.isEmpty())
            return refused(QCoreApplication::translate(
                "LibraryJson", "The file holds the unknown key \"%1\". Nothing was imported.")
                               .arg(unknown));
        LibraryEntry entry;
        // The message counts from 1, so a bad first element is reported as entry 1.
        if (!list.at(i).isObject() || !readEntry(object, entry))
            return refused(QCoreApplication::translate(
                "LibraryJson", "Entry %1 of the file is incomplete or holds a wrong value. Nothing was imported.")
                               .arg(i + 1));
        reading.entries.append(entry);
    }
    return reading;
}

} // namespace LibraryJson
