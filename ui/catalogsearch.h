#pragma once

#include "core/records.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>

// Which entries a catalog tab shows, and in which order. Only an entry's name is searched;
// matching and ordering by name ignore letter case (Unicode case folding, not collation).
//
// Relevance tier of a name for a non-empty query, lower is better: 0 the name equals the query,
// 1 it starts with the query, 2 the query follows a word boundary in it (word characters are
// ASCII letters, digits and '_'), 3 anything else. With an empty query every name is tier 0.

// Rates names against one non-empty query. The functions below rate with it, and so does the
// search over every source, which keeps its names outside MediaItem records.
class RelevanceRater {
public:
    enum Tier : int {
        EqualTier = 0,
        PrefixTier = 1,
        WordStartTier = 2,
        OtherTier = 3,
    };
    static constexpr int notContained = -1;
    static constexpr int tierCount = 4;

    explicit RelevanceRater(const QString& query);

    // The tier of a name that contains the query, or notContained.
    int containedTier(const QString& name) const;
    // The tier of any name; one without the query is in the last tier.
    int tier(const QString& name) const;

private:
    int generalTier(const QString& name) const;
    int asciiTier(QStringView name) const;

    const QString query;
    const QString lowerQuery;
    const bool queryIsAscii;
    const bool queryStartsWithWordChar;
    const QRegularExpression wordStart;
};

// The entries of the category `categoryId` (every category when empty) whose names contain
// `query`; by tier, equal tiers in catalog order. The query is used as typed (not trimmed).
QList<MediaItem> applyFilter(const QList<MediaItem>& items, const QString& categoryId, const QString& query);

// Reorders `items` by tier. `tieBreak(a, b, tiers)` decides between two entries of equal tier by
// their positions before the call (tiers indexed the same way): true when a comes first. It must
// be a strict weak ordering; entries it does not separate keep their relative order.
void sortByRelevance(
    QList<MediaItem>& items, const QString& query, const std::function<bool(int, int, const QList<int>&)>& tieBreak);

// Reorders the entries of a poster tab: by tier, then by `sortKey`: "added" newest first,
// "rating" highest first, anything else by name from A to Z; equal keys keep their order.
void sortItems(QList<MediaItem>& items, const QString& query, const QString& sortKey);
