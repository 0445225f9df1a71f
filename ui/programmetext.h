#pragma once

#include "guide/guidetypes.h"

#include <QString>

// How a programme's times and line read, in the local time zone.
namespace ProgrammeText {

QString clock(qint64 utc);
// "18:00–18:30"
QString span(const GuideProgramme& programme);
// "Now: <title> (18:00–18:30)"
QString nowLine(const GuideProgramme& programme);
// "Next: <title> (18:30)"
QString nextLine(const GuideProgramme& programme);
// The title, its day and times, and the description below.
QString details(const GuideProgramme& programme);

} // namespace ProgrammeText
