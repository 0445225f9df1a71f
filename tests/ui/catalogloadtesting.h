#pragma once

// What the window tests of source switching and catalog loading share: sources written into the
// isolated settings, a catcher for warning boxes and a capture of the standard error stream. Each
// test executable includes it once.

#include "keyringtesting.h"
#include "mainwindowtesting.h"
#include "providers/catalogcache.h"
#include "recordtext.h"
#include "sources/sourcemanager.h"
#include "sourcetesting.h"
#include "stderrcapture.h"
#include "testenv.h"
#include "ui/mainwindow.h"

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

inline qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

using Tab = MainWindowTestAccess::Tab;
using RecordText::namesOf;
using SourceTesting::accountSource;
using SourceTesting::playlistSource;

// Writes the sources the way an earlier run of the program left them (secrets in plain form,
// which the store takes over), before a window is made. Entries an earlier test left in the
// session's keyring under these names would win over them.
inline void writeSources(const QList<SourceConfig>& sources, const QString& lastActive = QString())
{
    QStringList names;
    for (const SourceConfig& source : sources)
        names << source.name;
    KeyringTesting::removeEntriesOf(names);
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
        settings.setValue(QStringLiteral("guideUrl"), source.guideUrl);
        settings.setValue(QStringLiteral("guideShiftHours"), source.guideShiftHours);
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
