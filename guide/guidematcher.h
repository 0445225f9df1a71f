#pragma once

#include "guide/guidetypes.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>

// Which catalog channels take the programmes of a guide channel: those whose guide id is the guide
// channel's id; then those whose guide name, then whose name equals one of its display names,
// compared after case folding with spaces and underscores alike. A better match found later (a
// guide channel that appears further on) takes the catalog channel over.
class GuideMatcher {
public:
    explicit GuideMatcher(const QList<GuideChannel>& channels);

    void addGuideChannel(const QByteArray& id, const QByteArrayList& displayNames);
    // Indexes into the catalog channels. A guide channel never declared still matches by id.
    const QList<int>& catalogChannelsOf(const QByteArray& guideId);

    static QString matchKey(const QString& name);

private:
    enum Rank { ById, ByGuideName, ByName, Unmatched };
    void assign(int channel, const QByteArray& guideId, Rank rank);

    QHash<QByteArray, QList<int>> byGuideId;
    QHash<QString, QList<int>> byGuideName;
    QHash<QString, QList<int>> byName;
    // Per catalog channel: the guide channel it takes programmes of, and how it matched.
    QList<QByteArray> assignedId;
    QList<Rank> assignedRank;
    // Per guide channel seen: the catalog channels that take its programmes.
    QHash<QByteArray, QList<int>> served;
};
