#include "sources/sourcemanager.h"

SourceManager::SourceManager(QObject* parent)
    : QObject(parent)
{
    load();
}

void SourceManager::load() {}
void SourceManager::persist() {}
QList<SourceConfig> SourceManager::sources() const { return sourceList; }
QString SourceManager::lastActiveSourceName() const { return lastActiveName; }
void SourceManager::setLastActiveSourceName(const QString& name) { lastActiveName = name; }
void SourceManager::saveSource(const SourceConfig&) {}
void SourceManager::removeSource(const QString&) {}
