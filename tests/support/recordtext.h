#pragma once

#include "core/records.h"
#include "ui/shownentries.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records as one line of text each, every field in order, so that a mismatch shows the whole
// record.
namespace RecordText {

QString describe(const MediaItem& item);
QString describe(const Category& category);
QString describe(const Episode& episode);

// Just the names of the records (entries, categories, sources), in order.
template <typename Record> QStringList namesOf(const QList<Record>& records)
{
    QStringList names;
    for (const Record& record : records)
        names << record.name;
    return names;
}

inline QStringList namesOf(const ShownEntries& shown)
{
    return namesOf(shown.toList());
}

template <typename Record> QStringList describe(const QList<Record>& records)
{
    QStringList lines;
    for (const Record& record : records)
        lines.append(describe(record));
    return lines;
}

} // namespace RecordText
