#pragma once

#include "core/records.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QString>

// How the answers of an Xtream player API become catalog records. Pure functions: the client, the
// tests, the fuzzer and the benchmark all call the same code.
namespace XtreamMapping {

// The readings of a JSON member. They follow QJsonValue's own conversions, so "017" reads as 17
// and a missing member as 0 or empty text. Panels send ids and numbers as JSON numbers or as
// strings, and the readings take both where a panel may.
QString readText(const QJsonValue& value);
QString readIdentifier(const QJsonValue& value);
// A string as it is, or a number that is whole and within 64 bits in decimal (1 and 1.0 read as
// "1"); anything else is empty.
QString readIdentifierText(const QJsonValue& value);
double readNumber(const QJsonValue& value);
qint64 readTime(const QJsonValue& value);
// A JSON number that is whole and within 32 bits; anything else, digits in a string too, is 0.
qint32 readStrictInteger(const QJsonValue& value);
// Such a number, or a string holding one (blanks around it allowed); anything else is 0.
qint32 readInteger(const QJsonValue& value);
// A key of the "episodes" object as a season number; 0 when it is no 32-bit decimal integer.
qint32 readSeasonKey(const QString& key);

// The document the mapping reads a body as: QJsonDocument's, with each byte of malformed UTF-8
// read as U+FFFD instead of refusing the whole body.
QJsonDocument documentFromJson(const QByteArray& body);

// Mapping of a parsed answer. `kind` is Live, Movie or Series and picks the members read. Panels
// send the episodes keyed by season ({"1": [...]}) or as a list of seasons ([[...], [...]]).
QList<Category> categoriesFromDocument(const QJsonDocument& document);
QList<MediaItem> entriesFromDocument(const QJsonDocument& document, MediaType kind);
QList<Episode> episodesFromDocument(const QJsonDocument& document);

// Mapping of a raw answer body: always the same records as documentFromJson followed by the
// mapping above (a body that does not parse gives an empty list). Plain JSON arrays are read in
// one pass without building a document.
QList<Category> categoriesFromJson(const QByteArray& body);
QList<MediaItem> entriesFromJson(const QByteArray& body, MediaType kind);
QList<Episode> episodesFromJson(const QByteArray& body);

} // namespace XtreamMapping
