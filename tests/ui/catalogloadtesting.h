#pragma once

// What the window tests of source switching and catalog loading share: a door into the window's
// private state, sources written into the isolated settings, a catcher for warning boxes and a
// capture of the standard error stream. Each test executable includes it once.

#include "providers/catalogcache.h"
#include "recordtext.h"
#include "sources/sourcemanager.h"
#include "sourcetesting.h"
#include "stderrcapture.h"
#include "testenv.h"
#include "ui/mainwindow.h"
#include "widgettesting.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <memory>

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow& window)
        : window(window)
    {
    }

    SourceConfig& activeSource() const { return window.activeSource; }
    int pendingFetches() const { return window.pendingFetches; }
    QWidget* loadingOverlay() const { return window.loadingOverlay; }
    QTabWidget* tabWidget() const { return window.tabWidget; }
    QComboBox* sourceCombo() const { return window.sourceCombo; }
    QTimer* autoRefreshTimer() const { return window.autoRefreshTimer; }
    int liveTabIndex() const { return window.liveTabIndex; }
    int movieTabIndex() const { return window.movieTabIndex; }
    int seriesTabIndex() const { return window.seriesTabIndex; }
    int channelTabIndex() const { return window.channelTabIndex; }

    QList<QStackedWidget*> stacks() const
    {
        return { window.liveStack, window.movieStack, window.seriesStack, window.channelStack };
    }
    QList<QLineEdit*> searchEdits() const
    {
        return { window.liveSearchEdit, window.movieSearchEdit, window.seriesSearchEdit, window.channelSearchEdit };
    }

    const QList<MediaItem>& liveItems() const { return window.liveItems; }
    const QList<MediaItem>& movieItems() const { return window.movieItems; }
    const QList<MediaItem>& seriesItems() const { return window.seriesItems; }
    const QList<MediaItem>& channelItems() const { return window.channelItems; }
    const QList<Category>& liveCategories() const { return window.liveCategories; }
    const QList<Category>& movieCategories() const { return window.movieCategories; }
    const QList<Category>& seriesCategories() const { return window.seriesCategories; }
    QListWidget* liveCategoryList() const { return window.liveCategoryList; }
    QListWidget* movieCategoryList() const { return window.movieCategoryList; }
    QListWidget* seriesCategoryList() const { return window.seriesCategoryList; }
    QListWidget* channelCategoryList() const { return window.channelCategoryList; }

    // The line a section that could not be loaded leaves in its tab, by cache section key.
    QLabel* failureLine(const QString& key) const
    {
        if (key == QLatin1String("live"))
            return window.liveFailureLine;
        if (key == QLatin1String("movie"))
            return window.movieFailureLine;
        return window.seriesFailureLine;
    }

    void refreshActiveSource() const { window.refreshActiveSource(); }
    void checkAutoRefresh() const { window.checkAutoRefresh(); }

    // The tabs the user can see, by title, in tab order.
    QStringList visibleTabs() const
    {
        QStringList titles;
        for (int i = 0; i < window.tabWidget->count(); ++i) {
            if (window.tabWidget->isTabVisible(i))
                titles << window.tabWidget->tabText(i);
        }
        return titles;
    }

    // Whether the cover is up, spans the tab area and lies above everything else in it.
    bool coverShown() const { return WidgetTesting::coversWhole(window.loadingOverlay, window.tabWidget); }

    // Selects the entry of that name the way the user does, through the selector.
    void choose(const QString& name) const { window.sourceCombo->setCurrentIndex(window.sourceCombo->findData(name)); }

private:
    MainWindow& window;
};

inline qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

using RecordText::namesOf;
using SourceTesting::accountSource;
using SourceTesting::playlistSource;

// Writes the sources the way an earlier run of the program left them (secrets in plain form,
// which the store takes over), before a window is made.
inline void writeSources(const QList<SourceConfig>& sources, const QString& lastActive = QString())
{
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    settings.setValue(QStringLiteral("lastActiveSource"), lastActive);
    settings.beginWriteArray(QStringLiteral("sources"), int(sources.size()));
    for (int i = 0; i < sources.size(); ++i) {
        const SourceConfig& source = sources[i];
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("type"), int(source.type));
        settings.setValue(QStringLiteral("name"), source.name);
        settings.setValue(QStringLiteral("url"), source.url);
        settings.setValue(QStringLiteral("username"), source.username);
        settings.setValue(QStringLiteral("password"), source.password);
        settings.setValue(QStringLiteral("liveExtension"), source.liveExtension);
        settings.setValue(QStringLiteral("subscriptionKey"), source.subscriptionKey);
        settings.setValue(QStringLiteral("lastUpdated"), source.lastUpdated);
    }
    settings.endArray();
    settings.sync();
}

// The stored record of that name as the program reads it back (secrets included).
inline SourceConfig storedSource(const QString& name)
{
    SourceManager store(nullptr);
    const QList<SourceConfig> sources = store.sources();
    for (const SourceConfig& source : sources) {
        if (source.name == name)
            return source;
    }
    return SourceConfig();
}

// The stored refresh time straight from the settings, cheap enough to read inside a server's
// request handler.
inline qint64 storedLastUpdated(const QString& name)
{
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    const int count = settings.beginReadArray(QStringLiteral("sources"));
    qint64 value = -1;
    for (int i = 0; i < count && value < 0; ++i) {
        settings.setArrayIndex(i);
        if (settings.value(QStringLiteral("name")).toString() == name)
            value = settings.value(QStringLiteral("lastUpdated")).toLongLong();
    }
    settings.endArray();
    return value;
}

inline QString readSetting(const QString& key)
{
    return QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value(key).toString();
}

inline bool cachedSection(const QString& sourceName, const QString& key, CatalogCache::Section* out = nullptr)
{
    CatalogCache::Section section;
    const bool found = CatalogCache::load(sourceName, key, section);
    if (out != nullptr)
        *out = section;
    return found;
}

// The error text Qt's network stack gives for a GET of that URL, as the window sees it. The
// manager takes its reply along when it goes.
inline QString networkErrorText(const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    return reply->errorString();
}

// Watches for warning boxes from the moment it is made (also inside the window's constructor),
// notes each box's title and text and the state of the fetch counter while the box is open, then
// closes it.
class MessageBoxCatcher {
public:
    struct Seen {
        QString title;
        QString text;
        int pendingFetches = -1;
        bool coverHidden = false;
    };

    MessageBoxCatcher()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [this] { closeOpenBoxes(); });
        poll.start();
    }

    QList<Seen> seen;

private:
    void closeOpenBoxes()
    {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            Seen entry { box->windowTitle(), box->text() };
            if (auto* window = qobject_cast<MainWindow*>(box->parentWidget())) {
                MainWindowTestAccess access(*window);
                entry.pendingFetches = access.pendingFetches();
                entry.coverHidden = access.loadingOverlay()->isHidden();
            }
            seen.append(entry);
            box->done(QMessageBox::Ok);
        }
    }

    QTimer poll;
};
