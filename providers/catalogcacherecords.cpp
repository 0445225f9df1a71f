/*
 * Converts catalog entries to and from JSON objects, member by member. Reading is driven by the
 * scanner: readItem() gets each key through a callback, matches it against the known names and has
 * the matching reader consume the value; unknown keys are skipped. Writing runs in a fixed order,
 * with the basic members always present and the later ones left out at their default. Since member
 * order does not matter to the reader and missing members keep the record's defaults, files with
 * and without the optional members read alike. Neither direction reports errors; malformed text
 * shows only in the scanner's state.
 */
#include "providers/catalogcacherecords.h"

namespace CatalogCacheRecords {

namespace {

using Key = JsonScanner::Key;

// Only the literal true is true, as QJsonValue::toBool has it.
bool readTrue(JsonScanner& json)
{
    // Text such as "true" in quotes and numbers such as 1 are consumed and read as false.
    if (json.peek() != JsonScanner::Kind::Literal) {
        json.skipValue();
        return false;
    }
    QByteArray literal;
    // The scanner has no reader for literals, so the word is copied out and compared.
    json.copyValue(literal);
    return literal == "true";
}

// The members of the guide and the archive; false for any other key.
bool readGuideMember(JsonScanner& json, const Key& key, MediaItem& item)
{
    if (key.is(QLatin1StringView("radio")))
        item.radio = readTrue(json);
    else if (key.is(QLatin1StringView("guideId")))
        item.guideId = json.readString();
    else if (key.is(QLatin1StringView("guideName")))
        item.guideName = json.readString();
    else if (key.is(QLatin1StringView("guideShiftHours")))
        item.guideShiftHours = json.readNumber().toDouble();
    else if (key.is(QLatin1StringView("catchupMode")))
        item.catchupMode = json.readString();
    else if (key.is(QLatin1StringView("catchupDays")))
        item.catchupDays = json.readNumber().toInt();
    else if (key.is(QLatin1StringView("catchupSource")))
        item.catchupSource = json.readString();
    else if (key.is(QLatin1StringView("catchupCorrectionHours")))
        item.catchupCorrectionHours = json.readNumber().toDouble();
    else
        return false;
    // The value has been consumed by now. On false it has not, and the caller must still consume
    // it.
    return true;
}

// Each path consumes the value exactly once, as readObject() requires; a second read would start
// at the comma. If a key occurs twice, the later value replaces the earlier, and a value of the
// wrong kind leaves an empty text or a zero.
void readItemMember(JsonScanner& json, const Key& key, MediaItem& item)
{
    if (key.is(QLatin1StringView("type")))
        item.type = static_cast<MediaType>(json.readNumber().toInt());
    else if (key.is(QLatin1StringView("id")))
        item.id = json.readString();
    else if (key.is(QLatin1StringView("name")))
        item.name = json.readString();
    else if (key.is(QLatin1StringView("categoryId")))
        item.categoryId = json.readString();
    else if (key.is(QLatin1StringView("iconUrl")))
        item.iconUrl = json.readString();
    else if (key.is(QLatin1StringView("containerExtension")))
        item.containerExtension = json.readString();
    else if (key.is(QLatin1StringView("streamUrl")))
        item.streamUrl = json.readString();
    else if (key.is(QLatin1StringView("userAgent")))
        item.userAgent = json.readString();
    else if (key.is(QLatin1StringView("referrer")))
        item.referrer = json.readString();
    else if (key.is(QLatin1StringView("rating")))
        item.rating = json.readNumber().toDouble();
    else if (key.is(QLatin1StringView("addedAt")))
        item.addedAt = readInteger64(json);
    else if (!readGuideMember(json, key, item))
        json.skipValue();
}

// Writes its own leading comma, so at least one member must already stand in the object.
void appendOptionalText(QByteArray& out, QLatin1StringView key, const QString& value)
{
    if (!value.isEmpty())
        JsonText::appendTextMember(out, key, value);
}

void appendOptionalReal(QByteArray& out, QLatin1StringView key, double value)
{
    // An exact comparison is enough, because zero is the unset value and not a computed one. A
    // shift of 5.5 gives ,"guideShiftHours":5.5 and a shift of 0 gives nothing.
    if (value == 0.0)
        return;
    out.append(',');
    JsonText::appendKey(out, key);
    JsonText::appendReal(out, value);
}

void appendGuideMembers(QByteArray& out, const MediaItem& item)
{
    // False is never written; a missing member already reads as the default.
    if (item.radio) {
        out.append(',');
        JsonText::appendKey(out, QLatin1StringView("radio"));
        out.append("true");
    }
    appendOptionalText(out, QLatin1StringView("guideId"), item.guideId);
    appendOptionalText(out, QLatin1StringView("guideName"), item.guideName);
    appendOptionalReal(out, QLatin1StringView("guideShiftHours"), item.guideShiftHours);
    appendOptionalText(out, QLatin1StringView("catchupMode"), item.catchupMode);
    if (item.catchupDays != 0) {
        out.append(',');
        JsonText::appendKey(out, QLatin1StringView("catchupDays"));
        JsonText::appendInteger(out, item.catchupDays);
    }
    appendOptionalText(out, QLatin1StringView("catchupSource"), item.catchupSource);
    appendOptionalReal(out, QLatin1StringView("catchupCorrectionHours"), item.catchupCorrectionHours);
}

} // namespace

// Accepts 1700000000 and "1700000000" alike. A fraction, text that is no decimal integer, or a
// value of another kind gives 0, and the value is consumed either way.
qint64 readInteger64(JsonScanner& json)
{
    if (json.peek() != JsonScanner::Kind::String)
        return json.readNumber().toInteger();
    bool ok = false;
    const qint64 value = json.readString().toLongLong(&ok);
    return ok ? value : 0;
}

// A value that is not an object gives a default record. After malformed text the record may be
// half filled, so the caller has to check the scanner before keeping it.
MediaItem readItem(JsonScanner& json)
{
    MediaItem item;
    json.readObject([&](const Key& key) { readItemMember(json, key, item); });
    return item;
}

// "type" comes first without a comma and is always written, which lets every later member start
// with one. The type goes out as its number, so renumbering MediaType would change the meaning of
// existing files.
void appendItem(QByteArray& out, const MediaItem& item)
{
    out.append('{');
    JsonText::appendKey(out, QLatin1StringView("type"));
    JsonText::appendInteger(out, static_cast<qint32>(item.type));
    JsonText::appendTextMember(out, QLatin1StringView("id"), item.id);
    JsonText::appendTextMember(out, QLatin1StringView("name"), item.name);
    JsonText::appendTextMember(out, QLatin1StringView("categoryId"), item.categoryId);
    JsonText::appendTextMember(out, QLatin1StringView("iconUrl"), item.iconUrl);
    JsonText::appendTextMember(out, QLatin1StringView("containerExtension"), item.containerExtension);
    JsonText::appendTextMember(out, QLatin1StringView("streamUrl"), item.streamUrl);
    out.append(',');
    JsonText::appendKey(out, QLatin1StringView("rating"));
    // A rating that is not finite is written as null, which readNumber() turns back into 0.
    JsonText::appendReal(out, item.rating);
    out.append(',');
    JsonText::appendKey(out, QLatin1StringView("addedAt"));
    JsonText::appendInteger(out, item.addedAt);
    // From here on members appear only when set, so the object of an entry without them ends after
    // "addedAt".
    appendOptionalText(out, QLatin1StringView("userAgent"), item.userAgent);
    appendOptionalText(out, QLatin1StringView("referrer"), item.referrer);
    appendGuideMembers(out, item);
    out.append('}');
}

} // namespace CatalogCacheRecords
