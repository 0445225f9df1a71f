/*
 * The track side of VlcPlayer: lists and selects audio and subtitle tracks, switches subtitles off
 * and on, and builds the media information text. The helpers turn libVLC's C lists into Qt values
 * and release those lists themselves, so a list handed to them must not be used again. Without a
 * media player the methods return neutral values or do nothing. Selecting, loading or switching
 * off subtitles updates savedSubtitleTrack, which setSubtitlesEnabled() reads to restore a track.
 */
#include "player/vlcplayer.h"

#include <QUrl>

#include <vlc/vlc.h>

namespace {

using TrackList = QList<QPair<int, QString>>;

// libVLC's id of the "disable" entry in its track descriptions.
constexpr int noTrack = -1;

// The first letter sits in the lowest byte: 0x34363268 gives 0x68, 0x32, 0x36, 0x34, which reads
// "h264". A zero byte ends a shorter code early, and padding spaces are trimmed.
QString fourCcToString(quint32 code)
{
    char letters[4];
    int count = 0;
    for (; count < 4; ++count) {
        letters[count] = char((code >> (8 * count)) & 0xff);
        if (letters[count] == '\0')
            break;
    }
    // The count has to be passed, as four letters fill the array and leave no terminator.
    return QString::fromLatin1(letters, count).trimmed();
}

QString displayName(const libvlc_track_description_t* track)
{
    if (track->psz_name == nullptr || track->psz_name[0] == '\0')
        return VlcPlayer::tr("Track %1").arg(track->i_id);
    return QString::fromUtf8(track->psz_name);
}

// Takes ownership of libVLC's list and releases it.
TrackList takeTrackList(libvlc_track_description_t* descriptions)
{
    TrackList tracks;
    for (const libvlc_track_description_t* track = descriptions; track != nullptr; track = track->p_next) {
        if (track->i_id != noTrack)
            tracks.append({ track->i_id, displayName(track) });
    }
    // The names have been copied into QStrings by now, so nothing in the result points into the
    // list.
    libvlc_track_description_list_release(descriptions);
    return tracks;
}

// The media's own words: a line of printable text at most.
QString languageText(const libvlc_media_track_t* track)
{
    if (track->psz_language == nullptr || track->psz_language[0] == '\0')
        return QString();
    // Line breaks and tabs become single spaces first, then the remaining unprintable characters
    // go. The other way round, words parted only by a line break would run together.
    QString language = QString::fromUtf8(track->psz_language).simplified();
    language.removeIf([](QChar character) { return !character.isPrint(); });
    return VlcPlayer::tr("Language: %1\n").arg(language);
}

QString elementaryStreamsText(libvlc_media_t* media)
{
    QString text;
    libvlc_media_track_t** tracks = nullptr;
    // A count of zero leaves `tracks` null, so the loop is skipped and there is nothing to
    // release.
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    for (unsigned i = 0; i < count; ++i) {
        const libvlc_media_track_t* track = tracks[i];
        // The type is checked before the pointer because video and audio share a union in libVLC's
        // track struct; the pointer alone does not tell which one it is.
        if (track->i_type == libvlc_track_video && track->video != nullptr) {
            const libvlc_video_track_t* video = track->video;
            // The rate comes as a fraction: 24000 over 1001 shows as 23.98. A zero denominator,
            // meaning no known rate, shows as 0.00 instead of dividing by zero.
            const double frameRate
                = video->i_frame_rate_den != 0 ? double(video->i_frame_rate_num) / video->i_frame_rate_den : 0.0;
            // One multi-argument arg(): a "%2" inside the codec name must stay literal.
            text += VlcPlayer::tr("Video codec: %1\nResolution: %2x%3\nFrame rate: %4 fps\n\n")
                        .arg(fourCcToString(track->i_codec), QString::number(video->i_width),
                            QString::number(video->i_height), QString::number(frameRate, 'f', 2));
        } else if (track->i_type == libvlc_track_audio && track->audio != nullptr) {
            text += VlcPlayer::tr("Audio codec: %1\nSample rate: %2 Hz\nChannels: %3\n")
                        .arg(fourCcToString(track->i_codec), QString::number(track->audio->i_rate),
                            QString::number(track->audio->i_channels));
            // The extra newline closes the block with a blank line, whether or not a language was
            // given.
            text += languageText(track) + QLatin1Char('\n');
        }
    }
    if (count > 0)
        libvlc_media_tracks_release(tracks, count);
    return text;
}

// The whole description list, the disable entry included, with the active entry marked.
QString trackListText(const QString& heading, int activeId, libvlc_track_description_t* descriptions)
{
    // Without a list the heading is left out too, so mediaInfoText() can still see that there was
    // nothing to tell.
    if (descriptions == nullptr)
        return QString();
    QString text = heading;
    for (const libvlc_track_description_t* track = descriptions; track != nullptr; track = track->p_next) {
        const QLatin1String mark(track->i_id == activeId ? "[*]" : "[ ]");
        text += QStringLiteral("  %1 %2\n").arg(mark, displayName(track));
    }
    libvlc_track_description_list_release(descriptions);
    return text + QLatin1Char('\n');
}

// Gives an empty text when libVLC has no statistics for the media, so the section vanishes instead
// of showing zeros.
QString statisticsText(libvlc_media_t* media)
{
    libvlc_media_stats_t stats;
    if (!libvlc_media_get_stats(media, &stats))
        return QString();
    // libVLC keeps bitrates in its own unit; times 8 reads as kbps.
    return VlcPlayer::tr("Input bitrate: %1 kbps\nDemux bitrate: %2 kbps\nDecoded video blocks: %3\n"
                         "Decoded audio blocks: %4\nDisplayed frames: %5   Lost frames: %6\n")
        .arg(QString::number(double(stats.f_input_bitrate) * 8, 'f', 1),
            QString::number(double(stats.f_demux_bitrate) * 8, 'f', 1), QString::number(stats.i_decoded_video),
            QString::number(stats.i_decoded_audio), QString::number(stats.i_displayed_pictures),
            QString::number(stats.i_lost_pictures));
}

} // namespace

// libVLC may answer with a negative count when it has no tracks to report, hence the comparison
// with zero. reportVideoPresence() asks this on the watchdog's ticks once the time has moved.
bool VlcPlayer::hasVideoTrack() const
{
    return mediaPlayer != nullptr && libvlc_video_get_track_count(mediaPlayer) > 0;
}

QList<QPair<int, QString>> VlcPlayer::subtitleTracks() const
{
    if (mediaPlayer == nullptr)
        return {};
    return takeTrackList(libvlc_video_get_spu_description(mediaPlayer));
}

QList<QPair<int, QString>> VlcPlayer::audioTracks() const
{
    if (mediaPlayer == nullptr)
        return {};
    return takeTrackList(libvlc_audio_get_track_description(mediaPlayer));
}

// Without a player this answers noTrack, which makes subtitlesEnabled() false as well.
int VlcPlayer::currentSubtitleTrack() const
{
    return mediaPlayer != nullptr ? libvlc_video_get_spu(mediaPlayer) : noTrack;
}

// The id is also remembered for setSubtitlesEnabled(true). Passing -1 turns subtitles off and
// leaves no track to restore.
void VlcPlayer::setSubtitleTrack(int id)
{
    if (mediaPlayer == nullptr)
        return;
    libvlc_video_set_spu(mediaPlayer, id);
    savedSubtitleTrack = id;
}

int VlcPlayer::currentAudioTrack() const
{
    return mediaPlayer != nullptr ? libvlc_audio_get_track(mediaPlayer) : noTrack;
}

void VlcPlayer::setAudioTrack(int id)
{
    if (mediaPlayer != nullptr)
        libvlc_audio_set_track(mediaPlayer, id);
}

bool VlcPlayer::hasSubtitles() const
{
    return mediaPlayer != nullptr && libvlc_video_get_spu_count(mediaPlayer) > 0;
}

bool VlcPlayer::subtitlesEnabled() const
{
    return currentSubtitleTrack() != noTrack;
}

void VlcPlayer::setSubtitlesEnabled(bool enabled)
{
    if (mediaPlayer == nullptr)
        return;
    if (!enabled) {
        // The active id must be read before the switch to noTrack, or -1 would be saved. With
        // track 3 showing, 3 is saved here and selected again by the next enabling call.
        savedSubtitleTrack = libvlc_video_get_spu(mediaPlayer);
        libvlc_video_set_spu(mediaPlayer, noTrack);
        return;
    }
    // Track ids count from zero upwards, so a negative value means that no track was remembered.
    if (savedSubtitleTrack >= 0) {
        libvlc_video_set_spu(mediaPlayer, savedSubtitleTrack);
        return;
    }
    // Nothing to restore: fall back to the first entry libVLC lists, without remembering it.
    libvlc_track_description_t* descriptions = libvlc_video_get_spu_description(mediaPlayer);
    if (descriptions == nullptr)
        return;
    // The id is copied out because the entry is gone once the list is released.
    const int firstId = descriptions->i_id;
    libvlc_track_description_list_release(descriptions);
    if (firstId >= 0)
        libvlc_video_set_spu(mediaPlayer, firstId);
}

void VlcPlayer::loadSubtitleFile(const QString& path)
{
    if (mediaPlayer == nullptr)
        return;
    const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8();
    // The last argument asks libVLC to select the subtitle once it is loaded.
    libvlc_media_player_add_slave(mediaPlayer, libvlc_media_slave_type_subtitle, uri.constData(), true);
    // libVLC selects the new track later, so this may still be the previous one.
    savedSubtitleTrack = libvlc_video_get_spu(mediaPlayer);
}

QString VlcPlayer::mediaInfoText() const
{
    if (mediaPlayer == nullptr)
        return tr("No player.");
    // This call hands out a reference of its own, which must be released on every path after the
    // null check.
    libvlc_media_t* media = libvlc_media_player_get_media(mediaPlayer);
    if (media == nullptr)
        return tr("No media loaded.");

    QString text = elementaryStreamsText(media);
    text += trackListText(
        tr("Audio tracks:\n"), libvlc_audio_get_track(mediaPlayer), libvlc_audio_get_track_description(mediaPlayer));
    text += trackListText(
        tr("Subtitle tracks:\n"), libvlc_video_get_spu(mediaPlayer), libvlc_video_get_spu_description(mediaPlayer));
    text += statisticsText(media);
    libvlc_media_release(media);
    // Each section is empty when libVLC has nothing for it, so the fallback text appears only if
    // all four are.
    return text.isEmpty() ? tr("No track information available yet.") : text;
}
