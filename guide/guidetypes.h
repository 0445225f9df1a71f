#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One programme as the window shows it.
struct GuideProgramme {
    qint64 start = 0; // UTC epoch seconds, shift already applied
    qint64 stop = 0;
    QString title;
    QString description;
};

// A catalog channel as the guide matches it (from MediaItem: id, guideId, guideName, name, and the
// shift = item.guideShiftHours + source guideShiftHours).
struct GuideChannel {
    QString itemId;
    QString guideId;
    QString guideName;
    QString name;
    double shiftHours = 0.0;
};

struct NowNext {
    std::optional<GuideProgramme> now;
    std::optional<GuideProgramme> next;
};
