/*
 * Assembles the main window and routes the events that concern the whole of it. The constructor
 * builds the top bar, the tabs and the player panel, then adds the parts that depend on them, and
 * selects a source last. After that, eventFilter() watches the application's events to drive the
 * fullscreen controls, keep the overlays in place and start the work that waits for the first
 * paint. The order of calls in the constructor matters, because later steps use widgets made by
 * earlier ones.
 */
#include "ui/mainwindow.h"

#include "guide/guidestore.h"
#include "sources/sourcemanager.h"
#include "ui/loadprogress.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The tabs and the player share the width 1 : 2.
constexpr int tabsStretch = 1;
constexpr int playerStretch = 2;
// toggleFullscreen() restores this margin from a constant of its own, so the two values have to be
// changed together.
constexpr int windowMargin = 6;

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Comes before buildTopBar(), which connects to sourceManager and shows its notices.
    createSourceStore();
    createGuideImport();
    networkManager = new QNetworkAccessManager(this);
    setWindowTitle(tr("Mirovo Player"));
    resize(1200, 750);
    createPosterStore();

    auto* central = new QWidget(this);
    // buildTopBar() adds its rows to this layout, so it must exist by then; the splitter is added
    // later and stands below them.
    rootLayout = new QVBoxLayout(central);
    rootLayout->setContentsMargins(windowMargin, windowMargin, windowMargin, windowMargin);

    buildTopBar();
    createAutoRefreshTimer();
    createFullscreenShortcutAndTimer();

    setAttribute(Qt::WA_MouseTracking);
    // From here on eventFilter() runs while the rest of the window is still being built, so it
    // must cope with widgets that do not exist yet.
    qApp->installEventFilter(this);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    tabWidget = new QTabWidget(splitter);
    // The index of each tab is kept as addTab() returns it, so other code can compare and switch
    // tabs without relying on their order.
    liveTabIndex = tabWidget->addTab(buildLiveTab(), tr("Live TV"));
    movieTabIndex = tabWidget->addTab(buildMoviesTab(), tr("Movies"));
    seriesTabIndex = tabWidget->addTab(buildSeriesTab(), tr("TV Shows"));
    channelTabIndex = tabWidget->addTab(buildChannelsTab(), tr("Channels"));
    createSectionFailureLines();
    splitter->addWidget(tabWidget);
    splitter->addWidget(buildPlayerPanel());
    splitter->setStretchFactor(0, tabsStretch);
    splitter->setStretchFactor(1, playerStretch);
    // The stretch factors only share out extra width; the initial sizes set the proportion itself.
    splitter->setSizes({ tabsStretch * 400, playerStretch * 400 });
    rootLayout->addWidget(splitter, 1);
    setCentralWidget(central);

    // The overlays need their parents first: this one is a child of playerPanel, the loading
    // overlay a child of tabWidget.
    createFullscreenOverlay();
    buildLoadingOverlay();
    createPlayer();
    connectPlayback();
    createRadioCard();
    createPlayerShortcuts();
    // Needs the live and channel tables from the tabs and the guide button from the top bar.
    createGuideViews();
    createLibrary();
    createCatalogLoaders();
    // Comes last, because selecting a source can reach the tables, the player, the guide and the
    // loaders.
    selectFirstSource();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTopBar()
{
    topBar = new QWidget(this);
    // The bar keeps its height, so extra window height goes to the splitter, which has the
    // layout's stretch.
    topBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(topBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Source:"), topBar));
    sourceCombo = new QComboBox(topBar);
    sourceCombo->setMinimumWidth(220);
    layout->addWidget(sourceCombo);
    auto* addButton = new QPushButton(tr("Add Source..."), topBar);
    auto* editButton = new QPushButton(tr("Edit Source..."), topBar);
    auto* refreshButton = new QPushButton(tr("Refresh Playlist"), topBar);
    layout->addWidget(addButton);
    layout->addWidget(editButton);
    layout->addWidget(refreshButton);
    guideButton = new QPushButton(tr("Guide"), topBar);
    layout->addWidget(guideButton);
    // Takes up the spare width, which pushes the search field and the guide status to the right.
    layout->addStretch();
    buildGlobalSearch(layout);
    guideStatusLabel = new QLabel(topBar);
    guideStatusLabel->setObjectName(QStringLiteral("guideStatus"));
    guideStatusLabel->setTextFormat(Qt::PlainText);
    // Narrower than its text where the bar has no more room: see showGuideStatus().
    guideStatusLabel->setMinimumWidth(1);
    layout->addWidget(guideStatusLabel);
    rootLayout->addWidget(topBar);
    sourceNoticeLabel = new QLabel(this);
    sourceNoticeLabel->setObjectName(QStringLiteral("sourceNotice"));
    sourceNoticeLabel->setWordWrap(true);
    sourceNoticeLabel->setTextFormat(Qt::PlainText);
    rootLayout->addWidget(sourceNoticeLabel);
    connect(sourceManager, &SourceManager::unsavedSecretsChanged, this, &MainWindow::showSourceNotices);
    // The signal reports later changes only; this call shows what already holds at startup.
    showSourceNotices();

    connect(addButton, &QPushButton::clicked, this, &MainWindow::addSource);
    connect(editButton, &QPushButton::clicked, this, &MainWindow::editSource);
    connect(refreshButton, &QPushButton::clicked, this, &MainWindow::refreshActiveSource);
    connect(sourceCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onSourceSelected);
}

// The cover sits over the catalog tabs only, so the player stays usable while catalogs load.
void MainWindow::buildLoadingOverlay()
{
    // A child of the tab widget but in no layout, so nothing sizes it automatically: its geometry
    // is set below and again by eventFilter() whenever the tabs are resized.
    loadingOverlay = new QWidget(tabWidget);
    // Without this, a plain child widget does not paint its palette's window colour. The colour is
    // black with an alpha of 150 out of 255, so the catalog shows through dimly.
    loadingOverlay->setAutoFillBackground(true);
    QPalette palette = loadingOverlay->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(0, 0, 0, 150));
    loadingOverlay->setPalette(palette);
    auto* layout = new QVBoxLayout(loadingOverlay);
    auto* label = new QLabel(tr("Loading..."), loadingOverlay);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 14pt;"));
    auto* progressLine = new QLabel(loadingOverlay);
    progressLine->setObjectName(QStringLiteral("loadingProgress"));
    progressLine->setTextFormat(Qt::PlainText);
    progressLine->setAlignment(Qt::AlignCenter);
    progressLine->setStyleSheet(QStringLiteral("color: white;"));
    layout->addStretch();
    layout->addWidget(label);
    layout->addWidget(progressLine);
    layout->addStretch();
    loadProgress = new LoadProgress(progressLine, this);
    loadingOverlay->setGeometry(QRect(QPoint(0, 0), tabWidget->size()));
    loadingOverlay->hide();
}

// Installed on the application object: it sees every event of every object. Only the wheel duty
// of the poster grids consumes its event.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // These checks act and then let the event go on, so the widget it was meant for still gets it.
    if (fullscreenActive && event->type() == QEvent::MouseMove)
        showFullscreenControls();
    if (watched == videoWidget && event->type() == QEvent::MouseButtonDblClick)
        toggleFullscreen();
    // The tabs can be resized before buildLoadingOverlay() has run, hence the null check.
    if (watched == tabWidget && event->type() == QEvent::Resize && loadingOverlay != nullptr)
        loadingOverlay->setGeometry(QRect(QPoint(0, 0), tabWidget->size()));
    if (watched == playerPanel && event->type() == QEvent::Resize && fullscreenActive)
        repositionFullscreenChrome();
    // The flag is set before the call is queued, so later paints do not queue it again.
    if (!windowPainted && watched == this && event->type() == QEvent::Paint) {
        windowPainted = true;
        // Queued, so that it runs once the painted window is on the screen.
        QTimer::singleShot(0, this, &MainWindow::afterFirstPaint);
    }
    // Returning true stops the event here, before the watched object sees it.
    if (handlePosterGridEvent(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}
