/*
 * Indexes the catalog channels by guide id and by normalised names, then gives each to the guide
 * channel that matches it best. Declared guide channels are looked up in these indexes, and
 * assign() keeps the record per catalog channel and the reverse lists in `served` in step.
 */
#include "guide/guidematcher.h"

GuideMatcher::GuideMatcher(const QList<GuideChannel>& channels)
    : assignedId(channels.size())
    , assignedRank(channels.size(), Unmatched)
{
    for (int i = 0; i < channels.size(); ++i) {
        const GuideChannel& channel = channels[i];
        if (!channel.guideId.isEmpty())
            byGuideId[channel.guideId.toUtf8()].append(i);
        const QString guideName = matchKey(channel.guideName);
        if (!guideName.isEmpty())
            byGuideName[guideName].append(i);
        const QString name = matchKey(channel.name);
        if (!name.isEmpty())
            byName[name].append(i);
    }
}

// " News__24 " becomes "news 24".
QString GuideMatcher::matchKey(const QString& name)
{
    QString key = name.toCaseFolded();
    key.replace(u'_', u' ');
    return key.simplified();
}

void GuideMatcher::addGuideChannel(const QByteArray& id, const QByteArrayList& displayNames)
{
    if (!served.contains(id))
        served.insert(id, {});
    for (const int channel : byGuideId.value(id))
        assign(channel, id, ById);
    for (const QByteArray& displayName : displayNames) {
        const QString key = matchKey(QString::fromUtf8(displayName));
        for (const int channel : byGuideName.value(key))
            assign(channel, id, ByGuideName);
        for (const int channel : byName.value(key))
            assign(channel, id, ByName);
    }
}

const QList<int>& GuideMatcher::catalogChannelsOf(const QByteArray& guideId)
{
    // An id not seen before is registered without display names, so it can match by id alone. The
    // reference returned points into `served` and holds only until another id is inserted.
    auto found = served.constFind(guideId);
    if (found == served.constEnd()) {
        addGuideChannel(guideId, {});
        found = served.constFind(guideId);
    }
    return *found;
}

void GuideMatcher::assign(int channel, const QByteArray& guideId, Rank rank)
{
    // Equal ranks: the first guide channel keeps it.
    if (assignedRank[channel] <= rank)
        return;
    // Leaves its former list first, so that no catalog channel is served by two guide channels.
    if (assignedRank[channel] != Unmatched)
        served[assignedId[channel]].removeOne(channel);
    assignedId[channel] = guideId;
    assignedRank[channel] = rank;
    served[guideId].append(channel);
}
