#pragma once

#include "ui/mainwindow.h"

#include <QMetaType>
#include <QStringList>

#include <array>

class GlobalSearchPopup;
class GlobalSearchRunner;
class QAbstractItemView;
class QProgressBar;

// The one door of the tests and benchmarks into the window's private state, grouped by the
// concern that owns it, so that a renamed member is followed here alone. State that tests set up
// the way a user's actions leave it is handed out by reference.
class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow& window);

    // Frame
    QVBoxLayout* rootLayout() const { return window.rootLayout; }
    QWidget* topBar() const { return window.topBar; }
    QComboBox* sourceCombo() const { return window.sourceCombo; }
    QTabWidget* tabWidget() const { return window.tabWidget; }
    QWidget* loadingOverlay() const { return window.loadingOverlay; }
    QNetworkAccessManager* networkManager() const { return window.networkManager; }
    // Whether the loading cover is up over the whole tab area, above everything else in it.
    bool coverShown() const;
    // The tabs the user can see, by title, in tab order.
    QStringList visibleTabs() const;
    // A button of the window clicked as the user does; returns once the dialog it opens is gone.
    void clickButton(const QString& text) const;

    // Source switching and refresh
    SourceConfig& activeSource() const { return window.activeSource; }
    int pendingFetches() const { return window.pendingFetches; }
    QTimer* autoRefreshTimer() const { return window.autoRefreshTimer; }
    SourceManager* sourceManager() const { return window.sourceManager; }
    // The selector's entry texts, or a note of the first entry whose data differs from its text.
    QStringList sourceEntries() const;
    // Selects the entry of that name the way the user does, through the selector.
    void choose(const QString& name) const;
    void refreshActiveSource() const { window.refreshActiveSource(); }
    void checkAutoRefresh() const { window.checkAutoRefresh(); }
    // Makes `source` the active one without loading it; an account's streams then come from its
    // server.
    void useSource(const SourceConfig& source) const;
    // Waits until the first load has started: it waits for the window's first paint, or for the
    // event loop when the window is not shown.
    bool awaitFirstLoad() const;
    // Waits until the catalog cache's reads and writes queued so far are done and their results
    // handed back to the window.
    void awaitCatalogCache() const;

    // Catalog tabs
    enum class Tab { Live, Movies, Series, Channels };
    static constexpr std::array allTabs { Tab::Live, Tab::Movies, Tab::Series, Tab::Channels };

    // A tab's widgets; its entries are a table (Live TV, Channels) or a poster grid with a sort order.
    struct TabWidgets {
        int tabIndex = -1;
        QStackedWidget* stack = nullptr;
        QListWidget* categoryList = nullptr;
        QLineEdit* searchAll = nullptr;
        QLabel* header = nullptr;
        QLineEdit* search = nullptr;
        QTableWidget* table = nullptr;
        QListWidget* grid = nullptr;
        QComboBox* sort = nullptr;

        QAbstractItemView* entries() const;
    };

    TabWidgets widgets(Tab tab) const;
    // The categories of an account's tab; the playlist's channels keep none besides their list.
    const QList<Category>& categories(Tab tab) const;
    const QList<MediaItem>& items(Tab tab) const;
    const ShownEntries& filtered(Tab tab) const;
    const QString& categoryFilter(Tab tab) const;
    void setItems(Tab tab, QList<MediaItem> items) const;
    void setFiltered(Tab tab, QList<MediaItem> filtered) const;
    void setCategoryFilter(Tab tab, const QString& categoryId) const;
    // Fills the tab the way the loaders do: its members, its category list, then its filter.
    void fill(Tab tab, const QList<Category>& categories, const QList<MediaItem>& items) const;
    void filter(Tab tab) const;
    // Plays the filtered entry `row` (opens it, for a show) as a click on its row does.
    void activateRow(Tab tab, int row) const;
    // Makes `entry` the tab's only filtered entry and plays it.
    void play(Tab tab, const MediaItem& entry) const;
    void showTab(Tab tab) const;
    void populateCategoryList(QListWidget* list, const QList<Category>& categories) const;
    void populateTable(QTableWidget* table, const ShownEntries& entries) const;
    void resetAllTabFilters() const { window.resetAllTabFilters(); }
    // Whether the tab filters with the search index of its present section (built off the GUI
    // thread) rather than with the reference functions.
    bool sectionIndexed(Tab tab) const;
    // Whether the tab's poster grid holds a tile per shown entry and no more: a large change of
    // its count completes between events. A table tab always is.
    bool gridSettled(Tab tab) const;
    // The line a section that could not be loaded leaves in its tab, by cache section key
    // ("live", "movie", "series").
    QLabel* failureLine(const QString& key) const;

    // Posters
    void populatePosterGrid(QListWidget* grid, const ShownEntries& entries) const;
    void loadVisibleThumbnails(QListWidget* grid) const { window.loadVisibleThumbnails(grid); }
    QCache<QString, QPixmap>& thumbnailCache() const { return window.thumbnailCache; }
    QPixmap posterPlaceholder() const { return window.posterPlaceholder; }

    // Series browser
    QLabel* seriesEpisodesLabel() const { return window.seriesEpisodesLabel; }
    QTreeWidget* seriesEpisodeTree() const { return window.seriesEpisodeTree; }
    const QList<Episode>& shownEpisodes() const { return window.shownEpisodes; }
    int currentEpisodeIndex() const { return window.currentEpisodeIndex; }
    void playNextEpisode() const { window.playNextEpisode(); }

    // Player panel
    QWidget* playerPanel() const { return window.playerPanel; }
    QVBoxLayout* playerLayout() const { return window.playerLayout; }
    QWidget* videoWidget() const { return window.videoWidget; }
    QLabel* nowPlayingLabel() const { return window.nowPlayingLabel; }
    QWidget* seekRow() const { return window.seekRow; }
    QSlider* seekSlider() const { return window.seekSlider; }
    QLabel* timeLabel() const { return window.timeLabel; }
    QWidget* controlsRow() const { return window.controlsRow; }
    QPushButton* playPauseButton() const { return window.playPauseButton; }
    QPushButton* nextEpisodeButton() const { return window.nextEpisodeButton; }
    QPushButton* audioButton() const { return window.audioButton; }
    QPushButton* subtitlesButton() const { return window.subtitlesButton; }
    QSlider* volumeSlider() const { return window.volumeSlider; }
    VlcPlayer* player() const { return window.vlcPlayer; }
    void updatePlayerChrome() const { window.updatePlayerChrome(); }

    // Playback control and recovery
    MediaType& currentType() const { return window.currentType; }
    QString currentUrl() const { return window.currentUrl; }
    QString currentName() const { return window.currentName; }
    bool& playbackActive() const { return window.playbackActive; }
    QTimer* reconnectTimer() const { return window.reconnectTimer; }
    int reconnectAttempts() const { return window.reconnectAttempts; }
    void playMediaItem(const MediaItem& item) const { window.playMediaItem(item); }
    void stopPlayback() const { window.stopPlayback(); }

    // Radio card
    RadioCard* radioCard() const { return window.radioCard; }

    // The user's library
    LibraryStore* library() const { return window.library; }
    QLabel* libraryNotice() const { return window.libraryNoticeLabel; }
    QPushButton* continueButton() const { return window.continueButton; }
    // Opens the tab's category of that text ("Favourites", "Recently Watched") with a click on it.
    void openCategory(Tab tab, const QString& text) const;
    // The texts of the context menu of filtered row `row`; triggers the entry `trigger` if given.
    QStringList entryMenu(Tab tab, int row, const QString& trigger = QString()) const;
    // Ctrl+D with filtered row `row` current in the tab's entries.
    void pressToggleFavourite(Tab tab, int row) const;
    // Drags filtered row `from` onto row `to` with the mouse.
    void dragRow(Tab tab, int from, int to) const;
    bool exportLibraryTo(const QString& path) const { return window.exportLibraryTo(path); }
    bool importLibraryFrom(const QString& path) const { return window.importLibraryFrom(path); }
    // Archive playback
    QPushButton* startOverButton() const { return window.startOverButton; }
    bool playsArchive() const { return window.archivePlayback.has_value(); }

    // Fullscreen
    bool& fullscreenActive() const { return window.fullscreenActive; }
    bool& fullscreenControlsVisible() const { return window.fullscreenControlsVisible; }
    QTimer* fullscreenHideTimer() const { return window.fullscreenHideTimer; }
    QWidget*& fullscreenOverlay() const { return window.fullscreenOverlay; }
    QVBoxLayout* fullscreenOverlayLayout() const { return window.fullscreenOverlayLayout; }
    int& fullscreenOverlayHeight() const { return window.fullscreenOverlayHeight; }
    void toggleFullscreen() const { window.toggleFullscreen(); }

    // Search over every source
    QLineEdit* globalSearchField() const { return window.globalSearchField; }
    GlobalSearchPopup* globalSearchPopup() const { return window.globalSearchPopup; }
    GlobalSearchRunner* globalSearchRunner() const { return window.globalSearchRunner; }
    // The rows of the search's list as shown, and the text of the current one.
    QStringList globalSearchRows() const;
    QString currentGlobalSearchRow() const;
    // Programme guide
    QPushButton* guideButton() const { return window.guideButton; }
    QLabel* guideStatusLabel() const { return window.guideStatusLabel; }
    GuideWindow* guideWindow() const { return window.guideWindow; }
    GuideStore* guideStore() const { return window.guideStore.get(); }
    GuideImporter* guideImporter() const { return window.guideImporter; }
    bool guideImportRunning() const { return window.runningGuideImports.contains(window.activeSource.name); }
    QWidget* programmeRow() const { return window.programmeRow; }
    QLabel* nowProgrammeLabel() const { return window.nowProgrammeLabel; }
    QLabel* nextProgrammeLabel() const { return window.nextProgrammeLabel; }
    QProgressBar* programmeProgress() const { return window.programmeProgress; }
    // The text a table row is drawn with: the name, with the programme on now when there is one.
    QString shownRowText(Tab tab, int row) const;
    void fillVisibleNowColumns() const { window.fillVisibleNowColumns(); }
    void checkGuideRunsOut() const { window.checkGuideRunsOut(); }
    // Forgets when the active source's guide was last fetched, as a restart does.
    void forgetGuideAttempts() const { window.guideAttempts.clear(); }

private:
    struct TabState;
    TabState stateOf(Tab tab) const;

    MainWindow& window;
};

Q_DECLARE_METATYPE(MainWindowTestAccess::Tab)
