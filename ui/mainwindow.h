#pragma once

#include "core/records.h"
#include "core/streamheaders.h"
#include "guide/guidetypes.h"
#include "library/libraryentry.h"
#include "providers/catalogcache.h"
#include "ui/globalsearch.h"
#include "ui/posterqueue.h"
#include "ui/shownentries.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class GlobalSearchPopup;
class GlobalSearchRunner;
class QBoxLayout;
class GuideImporter;
class GuideStore;
class GuideWindow;
class LibraryStore;
class LoadProgress;
class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QListWidgetItem;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QFileSystemWatcher;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QThreadPool;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class RadioCard;
class CatalogKeyIndex;
class SectionIndex;
class SectionSearch;
class SourceDialog;
class SourceManager;
class StreviaClient;
class VlcPlayer;
class XtreamClient;

// The program's only top-level window and the owner of everything behind it. One class, one
// implementation file per concern (mainwindow_<concern>.cpp). Every QObject member is a child of
// the window, directly or through the widget tree.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The playlist the program was started with (an http(s) address or an absolute file path):
    // selects the stored playlist source of that address, or else opens the "Add Source" dialog
    // with it filled in, instead of the empty one of a first start.
    void openPlaylistArgument(const QString& address);
    // Divides the reconnection delays, so that tests need not wait them out; the program never
    // calls it.
    void setReconnectDelayDivisorForTesting(int divisor);
    // Plays `programme` of `channel`, an entry of the active source, from the channel's archive;
    // a programme the archive does not hold is refused in a box that says why.
    void playArchivedProgramme(const MediaItem& channel, const GuideProgramme& programme);

private Q_SLOTS:
    void addSource();
    void editSource();
    void refreshActiveSource();
    void checkAutoRefresh();
    void onSourceSelected(int index);
    void filterLive();
    void filterMovies();
    void filterSeries();
    void filterChannels();
    void selectLiveCategory(QListWidgetItem* item);
    void selectMovieCategory(QListWidgetItem* item);
    void selectSeriesCategory(QListWidgetItem* item);
    void selectChannelCategory(QListWidgetItem* item);
    void playLiveRow(int row, int column);
    void playMovieRow(int row, int column);
    void openSeriesRow(int row, int column);
    void playChannelRow(int row, int column);
    void togglePlayPause();
    void toggleFullscreen();
    void onVolumeChanged(int value);
    void onPlaybackError(const QString& message);
    void onPlaybackInterrupted(const QString& reason);
    void showStreamInfo();
    void onPositionChanged(qint64 currentMs, qint64 totalMs);
    void onSeekSliderPressed();
    void onSeekSliderReleased();
    void loadSubtitleFile();
    void showSubtitleMenu();
    void showAudioMenu();

private:
    // Frame (mainwindow_frame.cpp)
    void buildTopBar();
    void buildLoadingOverlay();

    // Source switching and refresh (mainwindow_sources.cpp)
    void createSourceStore();
    void showSourceNotices();
    void createAutoRefreshTimer();
    void selectFirstSource();
    void awaitFirstPaint();
    void afterFirstPaint();
    void startFirstLoad();
    void loadSource(const SourceConfig& config, bool forceRefresh);
    void showTabsOf(SourceType type);
    void beginCatalogFetch(int count);
    void catalogFetchStepDone();
    void resetAllTabFilters();

    // Catalog loaders (mainwindow_playlistloading.cpp, mainwindow_accountloading.cpp,
    // mainwindow_loadprogress.cpp)
    void createCatalogLoaders();
    void loadM3uSource(const SourceConfig& config, bool forceRefresh);
    void readCachedPlaylist(const SourceConfig& config);
    void showPlaylistCatalog(const QList<Category>& categories, const QList<MediaItem>& items);
    void fetchPlaylist(const SourceConfig& config);
    void readPlaylistFile(const SourceConfig& config);
    void downloadPlaylist(const SourceConfig& config);
    void showFetchedPlaylist(const QString& sourceName, QByteArray bytes);
    void createXtreamClient();
    void loadXtreamSource(const SourceConfig& config, bool forceRefresh);
    void loadStreviaSource(const SourceConfig& config, bool forceRefresh);
    struct AccountSection;
    struct SectionAnswers;
    struct AccountAnswers;
    void readCachedAccountCatalog(const QString& sourceName);
    void fetchAccountCatalogAnew(const QString& sourceName);
    bool showCachedAccountCatalog(const std::optional<CatalogCache::Stored>& stored);
    void showAccountSection(
        const AccountSection& section, const QList<Category>& categories, const QList<MediaItem>& items);
    void showSectionCategories(const AccountSection& section, const QList<Category>& categories);
    void showSectionItems(const AccountSection& section, const QList<MediaItem>& items);
    void fetchAccountCatalog(const QString& sourceName);
    void finishAccountSection(const QString& sourceName, const AccountSection& section, const SectionAnswers& answers);
    void showPreviousAccountSection(const QString& sourceName, const AccountSection& section);
    void cacheAccountCatalog(const QString& sourceName, const AccountAnswers& answers);

    // Lines of sections that could not be loaded (mainwindow_sectionfailures.cpp)
    void createSectionFailureLines();
    void showSectionFailure(QLabel* line, const QString& text);
    void clearSectionFailure(QLabel* line);
    void clearSectionFailures();

    // Catalog tabs, built and driven from one table (mainwindow_tabs.cpp)
    struct CatalogTab;
    QWidget* buildLiveTab();
    QWidget* buildMoviesTab();
    QWidget* buildSeriesTab();
    QWidget* buildChannelsTab();
    // Where the window keeps the widgets of one tab besides its table entry.
    struct TabMembers {
        QStackedWidget** stack = nullptr;
        QListWidget** categoryList = nullptr;
        QLineEdit** searchAll = nullptr;
        QLabel** header = nullptr;
        QLineEdit** search = nullptr;
        QTableWidget** table = nullptr;
        QListWidget** grid = nullptr;
        QComboBox** sort = nullptr;
    };
    QWidget* buildCatalogTab(CatalogTab& tab, const CatalogTab& description, const TabMembers& members);
    void wireCatalogTab(CatalogTab& tab);
    CatalogTab& catalogTabOf(const QString& section);
    void selectCategory(CatalogTab& tab, QListWidgetItem* item);
    void activateCurrentRow(const CatalogTab& tab);
    void populateCategoryList(QListWidget* list, const QList<Category>& categories);

    // Filtering a tab: the reference functions until the section's index is built, then the
    // index (mainwindow_tabfilter.cpp)
    void refilterTab(CatalogTab& tab);
    ShownEntries filteredEntries(CatalogTab& tab);
    void indexSection(CatalogTab& tab);
    void showLoadedSection(QList<MediaItem>& shown, const QList<MediaItem>& items);
    CatalogTab& tabShowing(const QList<MediaItem>& shown);
    bool forgetSectionIndexes(CatalogTab& tab);
    void buildSectionIndexes(CatalogTab& tab, std::function<void(bool adopted)> indexed);

    // Rows of the tables, made only where they are seen (mainwindow_tablerows.cpp)
    void populateTable(QTableWidget* table, const ShownEntries& entries);
    void makeVisibleRows(QTableWidget* table);
    CatalogTab& tableTabOf(const QTableWidget* table);

    // Posters (mainwindow_posters.cpp)
    void createPosterStore();
    void populatePosterGrid(QListWidget* grid, const ShownEntries& entries);
    void loadVisibleThumbnails(QListWidget* grid);
    bool showStoredPoster(QListWidget* grid, int row, const QString& url);
    void startPosterDownloads();
    StreamHeaders posterRequestHeaders(const PosterQueue::Download& download) const;
    void downloadPoster(const PosterQueue::Download& download);
    void keepPoster(const QString& url, const QPixmap& poster);
    bool handlePosterGridEvent(QObject* watched, QEvent* event);
    const QPixmap* storedPoster(const QString& url);
    void requestPoster(const void* owner, const QString& url);

    // Series browser (mainwindow_series.cpp)
    void showEpisodesInline(const QString& seriesId, const QString& seriesName);
    void fillEpisodeTree(const QList<Episode>& episodes);
    void playEpisodeTreeItem(QTreeWidgetItem* item);
    void playNextEpisode();
    void updateNextEpisodeButton();
    void clearSeriesContext();

    // Player panel (mainwindow_playerpanel.cpp)
    QWidget* buildPlayerPanel();
    void createPlayer();
    void createPlayerShortcuts();
    void updatePlayerChrome();
    void toggleMute();
    bool showsTimeline() const;
    void jumpBy(qint64 deltaMs);

    // Playback control and recovery (mainwindow_playback.cpp)
    void connectPlayback();
    void playMediaItem(const MediaItem& item);
    void playShownEntry(const ShownEntries& shown, int row);
    void replayCurrentStream();
    void cancelLiveReconnect();
    void stopPlayback();
    QString currentAccountPassword() const;
    bool playsLive() const;

    // Archive playback (mainwindow_archive.cpp)
    QPushButton* buildStartOverButton(QWidget* row);
    void connectArchivePlayback();
    void notePlayedEntry(const MediaItem& entry);
    bool refuseArchivedProgramme(const MediaItem& channel, const GuideProgramme& programme, qint64 nowUtc);
    void playArchiveFrom(qint64 offsetSeconds);
    void startArchiveStream(const QString& url);
    void seekArchiveTo(qint64 offsetMs);
    void showArchivePosition(qint64 streamMs);
    void playFollowingProgramme();
    void startOver();
    void updateStartOverButton();
    QString archiveStoppedText(const QString& reason) const;

    // Radio card (mainwindow_radio.cpp)
    void createRadioCard();
    void prepareRadioCard(const MediaItem& item);
    void showRadioCard();
    void hideRadioCard();
    void showStationLogo(const QString& url);

    // Reports of failed streams (mainwindow_streamfailure.cpp)
    void reportStreamFailure(const QString& message);

    // Fullscreen (mainwindow_fullscreen.cpp)
    void createFullscreenShortcutAndTimer();
    void createFullscreenOverlay();
    void repositionFullscreenChrome();
    void showFullscreenControls();
    void hideFullscreenControls();

    // Source editing (mainwindow_sourceediting.cpp)
    void queueAddSource(const QString& playlistAddress = QString());
    void openAddSourceDialog(const QString& playlistAddress);
    void storeEditedSource(int entry, const QString& oldName, const SourceDialog& dialog);
    void deleteSourceEntry(int entry, const QString& name);

    // Search over every source (mainwindow_globalsearch.cpp)
    void buildGlobalSearch(QBoxLayout* topBarLayout);
    void connectGlobalSearchRebuilds();
    void rebuildGlobalSearchIndex();
    QString globalSearchSectionTitle(const QString& sectionKey) const;
    GlobalSearchIndex::HeldSections heldGlobalSearchSections() const;
    void activateGlobalSearchEntry(const GlobalSearchEntry& entry);
    void globalSearchCatalogSettled();
    void finishGlobalSearchActivation();
    std::pair<const QList<MediaItem>*, int> globalSearchTarget(const QString& sectionKey) const;
    // Programme guide: imports and their refresh (mainwindow_guideimport.cpp)
    void createGuideImport();
    void startGuideForCatalog(const QStringList& playlistGuides, bool catalogFetched);
    bool startGuideImport();
    void showGuideStatus(const QString& text);
    void checkGuideRunsOut();
    QList<QUrl> activeGuideUrls() const;
    QStringList activeGuideSecrets() const;
    const QList<MediaItem>& guideChannelItems() const;
    GuideChannel guideChannelOf(const MediaItem& item) const;
    void requestShortGuide(const MediaItem& channel);
    void onGuideProgress(const QString& sourceName, qint64 bytesDone, qint64 bytesTotal);
    void onGuideFinished(const QString& sourceName, bool succeeded, const QString& message);
    void renameGuideSource(const QString& oldName, const QString& newName);
    void forgetGuideSource(const QString& name);

    // Programme guide: what the user sees of it (mainwindow_guide.cpp)
    void createGuideViews();
    QWidget* buildProgrammeRow();
    void watchNowColumn(QTableWidget* table);
    void scheduleNowColumnFill();
    void fillNowColumn(QTableWidget* table, const ShownEntries& shown);
    void fillVisibleNowColumns();
    void noteCurrentChannel(const MediaItem& item);
    void showCurrentProgramme();
    void updateProgrammeRowVisibility();
    void openGuideWindow();
    QList<MediaItem> currentCategoryChannels() const;
    void refreshGuideViews();

    // The user's library: its store, its faults and its categories (mainwindow_library.cpp)
    void createLibrary();
    void showLibraryFailure();
    void showLibraryNotice(const QString& line);
    QString librarySectionOf(const MediaItem& item) const;
    LibraryEntry libraryEntryFor(const MediaItem& item, const QString& section) const;
    void addLibraryCategories(QListWidget* list);
    static bool isLibraryCategory(const QString& categoryId);
    static bool isUnavailableEntry(const QString& id);
    QList<MediaItem> libraryEntries(const CatalogTab& tab, const QString& categoryId);
    void refilterLibraryCategories();
    bool keepLibraryOfDeletedSource(const QString& name);

    // Favourites (mainwindow_library_favourites.cpp)
    void createFavouriteControls();
    void fillEntryMenu(QMenu& menu, const CatalogTab& tab, int row);
    void toggleFavourite(const CatalogTab& tab, int row);
    void moveFavourite(const CatalogTab& tab, int from, int to);

    // Recently watched and resume (mainwindow_library_history.cpp)
    void createResumeControls();
    bool startLibraryPlayback(const MediaItem& item);
    qint64 askResumePosition(const LibraryEntry& entry);
    void finishLibraryPlayback();
    void noteLibraryPosition(qint64 currentMs, qint64 totalMs);
    void updateWatchedMarks();
    void continueShow();

    // Library export and import (mainwindow_library_transfer.cpp)
    void createLibraryMenu();
    void exportLibrary();
    void importLibrary();
    bool exportLibraryTo(const QString& path);
    bool importLibraryFrom(const QString& path);

    // Frame
    QNetworkAccessManager* networkManager = nullptr;
    QVBoxLayout* rootLayout = nullptr;
    QWidget* topBar = nullptr;
    QComboBox* sourceCombo = nullptr;
    // Plain lines about the stored sources that the user must know of, hidden when there are none.
    QLabel* sourceNoticeLabel = nullptr;
    QTabWidget* tabWidget = nullptr;
    int liveTabIndex = -1;
    int movieTabIndex = -1;
    int seriesTabIndex = -1;
    int channelTabIndex = -1;
    QWidget* loadingOverlay = nullptr;

    // Source switching and refresh
    SourceManager* sourceManager = nullptr;
    SourceConfig activeSource;
    int pendingFetches = 0;
    QTimer* autoRefreshTimer = nullptr;
    // A catalog at least this old is refetched; the loaders take younger ones from the cache.
    static constexpr qint64 catalogRefreshPeriodSeconds = 86400;
    // The first load waits for the window's first paint, so that the window is up at once.
    bool firstLoadWaiting = false;
    bool windowPainted = false;

    // Catalog loaders: the cache's reads and writes, one after the other off the GUI thread; the
    // count of loads, which drops a cache read the user has moved on from; the cover's line of
    // download progress.
    QThreadPool* catalogCacheQueue = nullptr;
    quint64 loadGeneration = 0;
    LoadProgress* loadProgress = nullptr;

    // Account clients, created on the first account or subscription load
    XtreamClient* xtreamClient = nullptr;
    StreviaClient* streviaClient = nullptr;

    // Lines of sections that could not be loaded, one per account tab
    QLabel* liveFailureLine = nullptr;
    QLabel* movieFailureLine = nullptr;
    QLabel* seriesFailureLine = nullptr;

    // Catalog tabs: "Live TV"
    QStackedWidget* liveStack = nullptr;
    QListWidget* liveCategoryList = nullptr;
    QLineEdit* liveSearchAllEdit = nullptr;
    QLabel* liveHeaderLabel = nullptr;
    QLineEdit* liveSearchEdit = nullptr;
    QTableWidget* liveTable = nullptr;
    QString liveCategoryFilter;
    QList<Category> liveCategories;
    QList<MediaItem> liveItems;
    ShownEntries liveFiltered;

    // "Movies"
    QStackedWidget* movieStack = nullptr;
    QListWidget* movieCategoryList = nullptr;
    QLineEdit* movieSearchAllEdit = nullptr;
    QLabel* movieHeaderLabel = nullptr;
    QLineEdit* movieSearchEdit = nullptr;
    QComboBox* movieSortCombo = nullptr;
    QListWidget* movieGrid = nullptr;
    QString movieCategoryFilter;
    QList<Category> movieCategories;
    QList<MediaItem> movieItems;
    ShownEntries movieFiltered;

    // "TV Shows"
    QStackedWidget* seriesStack = nullptr;
    QListWidget* seriesCategoryList = nullptr;
    QLineEdit* seriesSearchAllEdit = nullptr;
    QLabel* seriesHeaderLabel = nullptr;
    QLineEdit* seriesSearchEdit = nullptr;
    QComboBox* seriesSortCombo = nullptr;
    QListWidget* seriesGrid = nullptr;
    QLabel* seriesEpisodesLabel = nullptr;
    QTreeWidget* seriesEpisodeTree = nullptr;
    QString seriesCategoryFilter;
    QList<Category> seriesCategories;
    QList<MediaItem> seriesItems;
    ShownEntries seriesFiltered;

    // "Channels"
    QStackedWidget* channelStack = nullptr;
    QListWidget* channelCategoryList = nullptr;
    QLineEdit* channelSearchAllEdit = nullptr;
    QLabel* channelHeaderLabel = nullptr;
    QLineEdit* channelSearchEdit = nullptr;
    QTableWidget* channelTable = nullptr;
    QString channelCategoryFilter;
    QList<MediaItem> channelItems;
    ShownEntries channelFiltered;

    // The four tabs as one table: the widgets and members above, how the tab's entries are
    // filtered and played, and the search index of its section.
    struct CatalogTab {
        QString section; // the library's section of the tab's entries
        QString kind; // the header of the entries' column
        QStackedWidget* stack = nullptr;
        QListWidget* categoryList = nullptr;
        QLineEdit* searchAll = nullptr;
        QLabel* header = nullptr;
        QLineEdit* search = nullptr;
        QTableWidget* table = nullptr; // "Live TV" and "Channels"
        QListWidget* grid = nullptr; // "Movies" and "TV Shows"
        QComboBox* sort = nullptr; // beside a grid
        QAbstractItemView* view = nullptr; // the table or the grid
        QString* categoryFilter = nullptr;
        QList<MediaItem>* items = nullptr;
        ShownEntries* filtered = nullptr;
        void (MainWindow::*refilter)() = nullptr;
        void (MainWindow::*activate)(int row, int column) = nullptr;
        // The section the index is built, or being built, for; held, so that a new section is
        // never mistaken for it.
        QList<MediaItem> indexedSection {};
        std::shared_ptr<SectionSearch> index {};
        std::shared_ptr<const CatalogKeyIndex> keys {};
        // What the rows of the table are made from.
        ShownEntries tableRows {};
    };
    std::array<CatalogTab, 4> catalogTabs;

    // Posters
    QCache<QString, QPixmap> thumbnailCache; // costs in bytes, least recently used dropped first
    PosterQueue posterDownloads;
    QPixmap posterPlaceholder;

    // Series browser
    QString shownSeriesName;
    QString shownSeriesId;
    QList<Episode> shownEpisodes;
    QList<Episode> currentEpisodes;
    int currentEpisodeIndex = -1;
    QString currentSeriesName;

    // Player panel
    QWidget* playerPanel = nullptr;
    QVBoxLayout* playerLayout = nullptr;
    QWidget* videoWidget = nullptr;
    QLabel* nowPlayingLabel = nullptr;
    QWidget* seekRow = nullptr;
    QSlider* seekSlider = nullptr;
    QLabel* timeLabel = nullptr;
    QWidget* controlsRow = nullptr;
    QPushButton* playPauseButton = nullptr;
    QPushButton* nextEpisodeButton = nullptr;
    QPushButton* audioButton = nullptr;
    QPushButton* subtitlesButton = nullptr;
    QSlider* volumeSlider = nullptr;
    bool seekDragging = false;
    VlcPlayer* vlcPlayer = nullptr;

    // Playlist loading: the guide addresses of the loaded playlist (from its text or its cache),
    // taken when its guide starts; none for an account.
    QStringList playlistGuideUrls;

    // Playback control and recovery
    MediaType currentType = MediaType::Live;
    QString currentUrl;
    QString currentName;
    bool playbackActive = false;
    QTimer* reconnectTimer = nullptr;
    int reconnectAttempts = 0;
    int reconnectDelayDivisor = 1;
    bool errorDialogOpen = false;
    // The password of the account the current stream belongs to, masked in the player's trace
    // also when a reconnection happens after the user switched to another source.
    QString currentStreamSecret;
    StreamHeaders currentStreamHeaders;

    // Radio card: shown over the video area while a station without a picture plays.
    RadioCard* radioCard = nullptr;
    QString radioLogoUrl;

    // Reports of failed streams: the server of the failed stream is being asked why.
    bool streamProbePending = false;

    // Archive playback: the programme playing from the archive and where in it its stream begins.
    struct ArchivePlayback {
        MediaItem channel;
        GuideProgramme programme;
        qint64 offsetSeconds = 0;
    };
    std::optional<ArchivePlayback> archivePlayback;
    // The catalog entry playMediaItem played last: a live channel's "Start Over" goes back to the
    // beginning of its programme.
    MediaItem playedEntry;
    QPushButton* startOverButton = nullptr;
    // Counts archive requests, so that a late time-zone answer starts no stream the user left.
    quint64 archiveRequests = 0;

    // Fullscreen
    bool fullscreenActive = false;
    bool fullscreenControlsVisible = false;
    QTimer* fullscreenHideTimer = nullptr;
    QWidget* fullscreenOverlay = nullptr;
    QVBoxLayout* fullscreenOverlayLayout = nullptr;
    int fullscreenOverlayHeight = 0;

    // Programme guide: the store the views read, the importer that fills it on a thread of its
    // own, and the state of the active source's guide.
    std::unique_ptr<GuideStore> guideStore;
    GuideImporter* guideImporter = nullptr;
    QSet<QString> runningGuideImports; // sources whose whole guide is being imported
    QHash<QString, qint64> guideAttempts; // per source, when its import last started
    QSet<QString> shortGuideRequests; // channels of the active source already asked for
    QPushButton* guideButton = nullptr;
    QLabel* guideStatusLabel = nullptr;
    GuideWindow* guideWindow = nullptr;
    QTimer* guideClockTimer = nullptr;
    QTimer* nowColumnFillTimer = nullptr;
    QWidget* programmeRow = nullptr;
    QLabel* nowProgrammeLabel = nullptr;
    QProgressBar* programmeProgress = nullptr;
    QLabel* nextProgrammeLabel = nullptr;
    bool programmeKnown = false;
    QString currentItemId;
    QString currentGuideSource;

    // Source editing: the playlist address of the "Add Source" dialog queued to open, if one is.
    std::optional<QString> queuedAddSource;

    // Search over every source: the field in the top bar, its list, the index of the catalog
    // caches (rebuilt a moment after they change) and the entry waiting for its source to load.
    QLineEdit* globalSearchField = nullptr;
    GlobalSearchPopup* globalSearchPopup = nullptr;
    GlobalSearchRunner* globalSearchRunner = nullptr;
    QFileSystemWatcher* catalogCacheWatcher = nullptr;
    QTimer* globalSearchRebuildTimer = nullptr;
    std::optional<GlobalSearchEntry> pendingGlobalSearchEntry;

    // The user's library
    LibraryStore* library = nullptr;
    QLabel* libraryNoticeLabel = nullptr;
    bool libraryFailureShown = false;
    QTimer* librarySaveTimer = nullptr;
    // Per section, the stored entries shown as unavailable; their rows carry an index into it.
    QHash<QString, QList<LibraryEntry>> unavailableEntries;
    // The film or episode playing, whose position is kept.
    std::optional<LibraryEntry> playingLibraryEntry;
    // The show of the episodes played from the episodes page.
    QString playingShowId;
    QPushButton* continueButton = nullptr;

    friend class MainWindowTestAccess;
};
