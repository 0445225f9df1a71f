<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>BoundedReply</name>
    <message>
        <source>The server did not send the headers of its answer within %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent nothing for %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address &apos;%1&apos; names no host.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address &apos;%1&apos; is neither http:// nor https://.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not an existing playlist file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch live TV, films and shows from IPTV playlists and accounts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An M3U playlist to add or open: a file, or an http:// or https:// address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give one playlist at most, not %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Episode</name>
    <message>
        <source>%1 - S%2E%3 - %4</source>
        <extracomment>Show, season, episode number and episode title of the episode playing.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GlobalSearchPopup</name>
    <message>
        <source>%1 · %2 (%3)</source>
        <extracomment>A heading of the search over every source: %1 the source, %2 the tab, %3 how many entries match.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; All results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuideDecoder</name>
    <message>
        <source>The guide&apos;s compressed data is damaged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide&apos;s compressed data needs too much memory to unpack.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide is larger than %1 uncompressed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuideDownload</name>
    <message>
        <source>The guide download stalled: nothing arrived for %1 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide address is neither http, https nor a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide file cannot be read or is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide could not be downloaded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide address redirects to an address that is neither http nor https.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuideImportJob</name>
    <message>
        <source>The guide could not be stored: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuideWindow</name>
    <message>
        <source>Guide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; Previous Day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Day &gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuideWorker</name>
    <message>
        <source>The guide could not be stored: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryJson</name>
    <message>
        <source>The file is not JSON (%1 at byte %2). Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a library exported by Mirovo Player. Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file holds the unknown key &quot;%1&quot;. Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is a library of another version of Mirovo Player. Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entry %1 of the file is incomplete or holds a wrong value. Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoadProgress</name>
    <message>
        <source>%1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB of %2 MB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Strevia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load subscription: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirovo Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movies</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TV Shows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Source...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Source...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Subtitle File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio tracks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Subtitle File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitles (*.srt *.ass *.ssa *.sub *.vtt);;All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing playing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting to %1... (attempt %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;&lt; 10s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10s &gt;&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Episode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vol:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download playlist: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Season %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E%1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please provide a valid subscription key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please provide a valid URL/path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A source named &quot;%1&quot; already exists. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search all %1s...</source>
        <extracomment>%1 is the tab&apos;s column header in lower case: &quot;channel&quot;, &quot;movie&quot; or &quot;show&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a category:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; Back to Categories</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (A-Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recently Added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; Back to Shows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Categories</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search: &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please provide a server URL that starts with http:// or https:// and names a host.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The subscription key of %1 is not saved yet: the keyring is not available. If Mirovo Player ends before it is saved, it must be typed again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password of %1 is not saved yet: the keyring is not available. If Mirovo Player ends before it is saved, it must be typed again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The saved settings were cut or unreadable: the last good copy of them was restored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video needs XWayland. Without an X11 display the player cannot show video here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live channels could not be loaded: %1. Refresh to try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Films could not be loaded: %1. Refresh to try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows could not be loaded: %1. Refresh to try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The playlist is larger than %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user agent may not contain line breaks or other control characters, and may not be longer than %1 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search all sources (Ctrl+F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer in the catalog of %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library file is locked, perhaps by another Mirovo Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disk is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library file is damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library file or its folder cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library file cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library file was damaged. It was kept as %1, and a new library was begun.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the library cannot be saved. Favourites, positions and history are kept until Mirovo Player ends, and saved as soon as the file can be written again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Favourites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recently Watched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (unavailable)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the favourites, positions and history of &quot;%1&quot;? They come back when a source of that name is added again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from Favourites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to Favourites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plays the first episode not yet watched to the end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume from %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Over</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library files (*.json);;All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library could not be written to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: it is not a readable file, or it is larger than %2 MiB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guide: loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guide: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guide: %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guide could not be loaded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 keeps no archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; has not started yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no longer in the archive of %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive of %1 has no address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing from the archive: %1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The guide knows no programme on %1 now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be played from the archive: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgrammeText</name>
    <message>
        <source>Now: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RadioCard</name>
    <message>
        <source>Radio</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SourceDialog</name>
    <message>
        <source>M3U Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xtream Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xtream Codes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strevia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>http://example.com/playlist.m3u or local file path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playlist URL/File:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server URL:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live Stream Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Strevia subscription key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscription Key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload M3U Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playlists (*.m3u *.m3u8);;All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete source &quot;%1&quot;? This cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User-Agent:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Optional; several separated by commas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guide URL:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time shift (hours):</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StreamProbe</name>
    <message>
        <source>it did not answer in time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused access (403): it may want another user agent.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server answered %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server could not be reached: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StreviaClient</name>
    <message>
        <source>Invalid response from server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscription could not be resolved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server response was missing credentials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not reach server: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refusing to send the subscription key over an insecure connection: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The subscription service&apos;s answer is larger than %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VlcPlayer</name>
    <message>
        <source>Could not create media for URL: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback failed to start for: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream stopped advancing for %1 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream did not start playing within %1 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>libVLC encountered an error while streaming.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The live stream stopped sending data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reached the end of the stream (this can also happen if a seek landed somewhere the stream couldn&apos;t resume from).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Track %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video codec: %1
Resolution: %2x%3
Frame rate: %4 fps

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input bitrate: %1 kbps
Demux bitrate: %2 kbps
Decoded video blocks: %3
Decoded audio blocks: %4
Displayed frames: %5   Lost frames: %6
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No player.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No media loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio tracks:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitle tracks:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No track information available yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language: %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio codec: %1
Sample rate: %2 Hz
Channels: %3
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>XmltvReader</name>
    <message>
        <source>The guide is not an XMLTV file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>XtreamClient</name>
    <message>
        <source>Could not reach server or invalid response</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication failed - check server URL, username, and password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer is larger than %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s redirections led to no answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server answered with status %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer does not describe a show</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
