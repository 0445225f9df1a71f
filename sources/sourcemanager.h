#pragma once

#include "model/records.h"

#include <QList>
#include <QObject>
#include <QString>

// The configured sources and the last active source name, mirrored in the user's settings
// (organization "Mirovo", application "Player"); passwords and subscription keys live in the
// credential store.
class SourceManager : public QObject {
    Q_OBJECT

public:
    explicit SourceManager(QObject* parent);

    void load();
    void persist();

    QList<SourceConfig> sources() const;
    QString lastActiveSourceName() const;
    void setLastActiveSourceName(const QString& name);
    void saveSource(const SourceConfig& config);
    void removeSource(const QString& name);

private:
    QList<SourceConfig> sourceList;
    QString lastActiveName;
};
