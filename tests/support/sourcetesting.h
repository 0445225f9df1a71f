#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Source records as tests make them, and the stored state an earlier run of the program left.
namespace SourceTesting {

SourceConfig playlistSource(const QString& name, const QString& url, qint64 lastUpdated = 0);

SourceConfig accountSource(const QString& name, const QUrl& server, const QString& username = QStringLiteral("viewer"),
    const QString& password = QStringLiteral("pw"), qint64 lastUpdated = 0);

// The URLs of the sources, in order.
QStringList urlsOf(const QList<SourceConfig>& sources);

// Stores sources through the program's own store, as an earlier run left them.
void storeSources(const QList<SourceConfig>& sources, const QString& lastActive);

// Stores one playlist as the last active source, which spares the start-up its "Add Source" dialog.
void storeStartPlaylist(const QString& name, const QString& url);

// The program's settings file in this process's isolated folder.
QString settingsPath();

// The settings file as it stands on disk.
QByteArray settingsText();

} // namespace SourceTesting
