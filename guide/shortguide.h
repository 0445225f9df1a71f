#pragma once

#include "guide/guidetypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The text of a field of Xtream's short guide: base64 in the standard or the URL-safe alphabet,
// padded or not. Text that is no base64 is taken as it is.
QString decodeShortGuideText(const QString& field);

// The programmes of an answer of player_api.php?action=get_short_epg ({"epg_listings": [...]}),
// by start, overlaps cut, times shifted by `shiftHours`. The epoch fields are preferred to the
// text times, which are read as UTC. Empty when the answer is not such JSON.
std::optional<QList<GuideProgramme>> parseShortGuide(const QByteArray& json, double shiftHours);
