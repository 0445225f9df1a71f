#include "guide/guidestore.h"

GuideStore::GuideStore(const QString& databasePath)
{
    ready = database.open(databasePath);
}

bool GuideStore::isOpen() const
{
    return ready;
}

NowNext GuideStore::nowNext(const QString&, const QString&, qint64)
{
    return {};
}

QList<GuideProgramme> GuideStore::programmes(const QString&, const QString&, qint64, qint64)
{
    return {};
}

qint64 GuideStore::dataEnd(const QString&)
{
    return 0;
}

bool GuideStore::hasChannel(const QString&, const QString&)
{
    return false;
}

void GuideStore::renameSource(const QString&, const QString&) { }

void GuideStore::removeSource(const QString&) { }
