#pragma once

#include "core/records.h"
#include "providers/catalogcachejson.h"

#include <QByteArray>

// How a catalog entry stands in a cache file: one JSON object with a member per field, named like
// the field. Fields added later are written only when they differ from a record's default, so that
// a file of entries without them is the one older versions wrote and read.
namespace CatalogCacheRecords {

// "addedAt" and "savedAt": integral numbers, or strings holding a decimal integer.
qint64 readInteger64(JsonScanner& json);
MediaItem readItem(JsonScanner& json);
void appendItem(QByteArray& out, const MediaItem& item);

} // namespace CatalogCacheRecords
