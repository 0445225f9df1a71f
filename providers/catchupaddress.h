#pragma once

#include "core/records.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

// The stretch of a channel's archive to play: a programme's start and end, and the moment of the
// request, all UTC epoch seconds.
struct ArchiveSpan {
    qint64 startUtc = 0;
    qint64 endUtc = 0;
    qint64 nowUtc = 0;
};

// An Xtream account as its archive addresses need it. `timeZone` is the panel's own (the login
// answer's server_info.timezone, an IANA name); empty or unknown means UTC.
struct XtreamArchiveAccount {
    QString server;
    QString username;
    QString password;
    QString timeZone;
    QString liveExtension;
};

// Expands the specifiers of a catch-up template ({utc}, ${start}, {duration:60}, {utc:YmdHM},
// {Y}...) for `span`. Unknown specifiers stay as they are.
QString expandCatchupTemplate(QStringView pattern, const ArchiveSpan& span);

// The address that plays `span` of `channel` from its archive, by the channel's catch-up mode;
// empty when the channel has no archive or its address does not fit the mode. `account` is given
// for the channels of an Xtream account and gives their server, login and time zone.
QString catchupAddress(
    const MediaItem& channel, const ArchiveSpan& span, const XtreamArchiveAccount* account = nullptr);

// Whether the channel's archive still holds a programme that began at `startUtc`: the channel keeps
// an archive, and the programme began before now and not more than the archive's days ago.
bool archiveHolds(const MediaItem& channel, qint64 startUtc, qint64 nowUtc);
