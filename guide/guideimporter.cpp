#include "guide/guideimporter.h"

#include <QThread>

GuideImporter::GuideImporter(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , databasePath(databasePath)
    , thread(new QThread(this))
{
    thread->start();
}

GuideImporter::~GuideImporter()
{
    thread->quit();
    thread->wait();
}

void GuideImporter::start(const Request&) { }

void GuideImporter::cancel(const QString&) { }

void GuideImporter::fetchShortGuide(
    const QString&, const QUrl&, const QString&, const GuideChannel&, const QStringList&)
{
}
