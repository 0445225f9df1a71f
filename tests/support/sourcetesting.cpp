/*
 * Builds source records and writes them through SourceManager, so that a test can begin with
 * sources already stored. storeStartPlaylist combines playlistSource and storeSources, while
 * settingsPath and settingsText look at the settings file directly, without going through the
 * store.
 */
#include "sourcetesting.h"

#include "sources/sourcemanager.h"
#include "testfiles.h"

#include <QSettings>

namespace SourceTesting {

SourceConfig playlistSource(const QString& name, const QString& url, qint64 lastUpdated)
{
    SourceConfig source;
    source.type = SourceType::M3u;
    source.name = name;
    source.url = url;
    source.lastUpdated = lastUpdated;
    return source;
}

SourceConfig accountSource(
    const QString& name, const QUrl& server, const QString& username, const QString& password, qint64 lastUpdated)
{
    SourceConfig source;
    source.type = SourceType::Xtream;
    source.name = name;
    source.url = server.toString();
    source.username = username;
    source.password = password;
    source.lastUpdated = lastUpdated;
    return source;
}

QStringList urlsOf(const QList<SourceConfig>& sources)
{
    QStringList urls;
    for (const SourceConfig& source : sources)
        urls << source.url;
    return urls;
}

void storeSources(const QList<SourceConfig>& sources, const QString& lastActive)
{
    SourceManager store(nullptr);
    for (const SourceConfig& source : sources)
        store.saveSource(source);
    // The name is passed on as given: nothing here checks that it belongs to one of `sources`.
    store.setLastActiveSourceName(lastActive);
}

void storeStartPlaylist(const QString& name, const QString& url)
{
    storeSources({ playlistSource(name, url) }, name);
}

QString settingsPath()
{
    // Asking QSettings for the path makes it follow the folder TestEnv::isolate() set, so
    // isolate() has to run first.
    return QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).fileName();
}

QByteArray settingsText()
{
    return TestFiles::readFile(settingsPath());
}

} // namespace SourceTesting
