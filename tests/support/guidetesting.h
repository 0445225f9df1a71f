#pragma once

#include "guide/guideimporter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

// What the guide's tests and benchmarks build their guides with.
namespace GuideTesting {

QByteArray gzipped(const QByteArray& bytes);
QByteArray xzCompressed(const QByteArray& bytes);

// A UTC epoch time of a civil date, for readable expectations.
qint64 utc(int year, int month, int day, int hour, int minute = 0);

// "<?xml ...?><tv>" + body + "</tv>"
QByteArray xmltv(const QByteArray& body, const QByteArray& encoding = "UTF-8");

// A generated guide: `channels` channels "ch<N>" named "Channel <N>", each with programmes of
// 30 to 105 minutes for `days` days from `from`, titles and descriptions of realistic length.
// Written piece by piece, so that a guide of a gigabyte never sits in memory.
void writeGeneratedGuide(QIODevice& out, int channels, int days, qint64 from);
// The catalog channels that match it, by guide id.
QList<GuideChannel> generatedCatalog(int channels);

// Runs one import and waits for its end; false when it failed or did not end within `timeoutMs`.
bool runImport(
    GuideImporter& importer, const GuideImporter::Request& request, QString* message = nullptr, int timeoutMs = 30000);

} // namespace GuideTesting
