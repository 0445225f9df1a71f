#pragma once

// What the fault tests share: the answering of the window's modal dialogs, catalogs served on
// loopback in versions a test can tell apart, and the file size limit that stands in for a full
// disk. Each test executable includes it once.

#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "recordtext.h"
#include "sourcedialogtesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testfiles.h"
#include "xtreamfixture.h"

#include "providers/catalogcache.h"
#include "providers/catalogcacheplaylist.h"
#include "sources/sourcedialog.h"
#include "sources/sourcemanager.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace FaultTesting {

using RecordText::namesOf;
using SourceTesting::accountSource;
using SourceTesting::playlistSource;
using SourceTesting::settingsPath;
using SourceTesting::settingsText;
using SourceTesting::storeSources;
using TestFiles::readFile;
using TestFiles::writeFile;

// Notes the title and text of every message box that opens while it lives, and closes it.
class MessageBoxWatch {
public:
    MessageBoxWatch()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
            const QWidgetList widgets = QApplication::topLevelWidgets();
            for (QWidget* widget : widgets) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible())
                    continue;
                seen << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        poll.start();
    }

    QStringList seen;

private:
    QTimer poll;
};

// Stands in for a full disk: no file of this process grows beyond `bytes`, for root as much as
// for anyone (chmod does not stop root). A write past the limit fails with EFBIG instead of
// raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isActive() const { return active; }
    void lift()
    {
        if (!active)
            return;
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        active = false;
    }

private:
    rlimit previous {};
    void (*previousHandler)(int) = nullptr;
    bool active = false;
};

inline QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache");
}

// The tests use plain ASCII source names, which the cache keeps as they are.
inline QString cacheFile(const QString& sourceName)
{
    return cacheDir() + QLatin1Char('/') + sourceName + QStringLiteral(".json");
}

inline QStringList cacheDirEntries()
{
    return QDir(cacheDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A cache file that a complete write produced: one well-formed JSON object, or a playlist of the
// length its first line states.
inline bool completeCacheFile(const QByteArray& text)
{
    QJsonParseError error {};
    const bool object = QJsonDocument::fromJson(text, &error).isObject() && error.error == QJsonParseError::NoError;
    return object || CatalogCachePlaylist::read(text).has_value();
}

// Records as compact text, so that lists compare field by field with a readable difference.
inline QStringList described(const QList<MediaItem>& items)
{
    QStringList lines;
    lines.reserve(items.size());
    for (const MediaItem& item : items) {
        lines << QStringList { QString::number(int(item.type)), item.id, item.name, item.categoryId, item.iconUrl,
            item.containerExtension, item.streamUrl, QString::number(item.rating), QString::number(item.addedAt) }
                     .join(QLatin1Char('|'));
    }
    return lines;
}

inline QStringList described(const QList<Category>& categories)
{
    QStringList lines;
    for (const Category& category : categories)
        lines << category.id + QLatin1Char('|') + category.name;
    return lines;
}

// The tab that shows a cache section.
inline MainWindowTestAccess::Tab tabOf(const QString& key)
{
    using Tab = MainWindowTestAccess::Tab;
    if (key == QLatin1String("live"))
        return Tab::Live;
    if (key == QLatin1String("movie"))
        return Tab::Movies;
    if (key == QLatin1String("series"))
        return Tab::Series;
    return Tab::Channels;
}

// What a tab shows for a cache section key: the categories of its list (after "All Categories" and
// the library's two lists) and its entries.
inline CatalogCache::Section shownSection(const MainWindowTestAccess& access, const QString& key)
{
    const MainWindowTestAccess::Tab tab = tabOf(key);
    CatalogCache::Section section;
    const QListWidget* list = access.widgets(tab).categoryList;
    for (int row = 3; row < list->count(); ++row)
        section.categories.append({ list->item(row)->data(Qt::UserRole).toString(), list->item(row)->text() });
    section.items = access.items(tab);
    return section;
}

// The names of the channels the playlist tab shows.
inline QStringList channelNames(const MainWindowTestAccess& access)
{
    return namesOf(shownSection(access, QStringLiteral("channel")).items);
}

inline QStringList accountSectionKeys()
{
    return { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series") };
}

// The cache section of an account and the half of it that a catalog action fills.
struct Half {
    QString section;
    bool categories = false;
};

inline Half halfOf(const QString& action)
{
    const qsizetype index = XtreamFixture::catalogActions().indexOf(action);
    return { accountSectionKeys().at(index / 2), index % 2 == 0 };
}

// A playlist of `count` channels whose names start with `prefix`, in five groups.
inline QByteArray playlistText(const QString& prefix, int count)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = (prefix + QLatin1Char(' ') + QString::number(i)).toUtf8();
        text += "#EXTINF:-1 tvg-id=\"" + name + "\" group-title=\"Group " + QByteArray::number(i % 5) + "\"," + name
            + "\nhttp://127.0.0.1:9/live/" + QByteArray::number(i) + ".ts\n";
    }
    return text;
}

// An Xtream live streams answer of `count` channels whose names start with `prefix`.
inline QByteArray liveStreamsAnswer(const QString& prefix, int count)
{
    QJsonArray streams;
    for (int i = 0; i < count; ++i) {
        streams.append(QJsonObject { { QStringLiteral("num"), i + 1 },
            { QStringLiteral("name"), QString(prefix + QLatin1Char(' ') + QString::number(i)) },
            { QStringLiteral("stream_type"), QStringLiteral("live") }, { QStringLiteral("stream_id"), 1000 + i },
            { QStringLiteral("stream_icon"), QString() }, { QStringLiteral("added"), QStringLiteral("1700000000") },
            { QStringLiteral("category_id"), QString::number(1 + i % 3) } });
    }
    return QJsonDocument(streams).toJson(QJsonDocument::Compact);
}

} // namespace FaultTesting
