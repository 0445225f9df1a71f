#include "benchsupport.h"
#include "guidetesting.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include "core/database.h"
#include "guide/guideimporter.h"
#include "guide/guidestore.h"
#include "ui/guidegrid.h"
#include "ui/mainwindow.h"
#include "ui/nowtitledelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString sourceName = QStringLiteral("Bench");
constexpr int channelCount = 50;
constexpr int gridChannels = 20;
constexpr int gridHours = 6;

MainWindow* benchWindow = nullptr;
GuideStore* benchStore = nullptr;

// The catalog channels of the generated guide, as the window lists them.
QList<MediaItem> catalogItems()
{
    QList<MediaItem> items;
    const QList<GuideChannel> channels = GuideTesting::generatedCatalog(channelCount);
    for (const GuideChannel& channel : channels) {
        MediaItem item;
        item.id = channel.itemId;
        item.name = channel.name;
        items.append(item);
    }
    return items;
}

// Two days of guide, from a day back, for every channel of the catalog.
bool importGuide(const QTemporaryDir& home)
{
    QFile file(home.filePath(QStringLiteral("guide.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    GuideTesting::writeGeneratedGuide(file, channelCount, 2, now - 86400);
    file.close();
    GuideImporter importer(Database::defaultPath(), nullptr);
    GuideImporter::Request request;
    request.sourceName = sourceName;
    request.urls = { QUrl::fromLocalFile(file.fileName()) };
    request.channels = GuideTesting::generatedCatalog(channelCount);
    request.archiveStartUtc = now - 7 * 86400;
    return GuideTesting::runImport(importer, request);
}

// The titles on now of the Channels table's rows on screen, as the clock or a keystroke's refill
// asks for them; the rows start without titles, as after a refill.
void BM_NowColumnFill(benchmark::State& state)
{
    using Tab = MainWindowTestAccess::Tab;
    const MainWindowTestAccess access(*benchWindow);
    QTableWidget* table = access.widgets(Tab::Channels).table;
    for (auto _ : state) {
        state.PauseTiming();
        for (int row = 0; row < table->rowCount(); ++row)
            table->item(row, 0)->setData(NowTitleDelegate::titleRole, QVariant());
        state.ResumeTiming();
        access.fillVisibleNowColumns();
    }
    state.counters["titled_rows"] = [&] {
        int titled = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            titled += table->item(row, 0)->data(NowTitleDelegate::titleRole).toString().isEmpty() ? 0 : 1;
        return titled;
    }();
}

// One paint of a grid page of 20 channels by 6 hours, from the store.
void BM_GuideGridPaint(benchmark::State& state)
{
    GuideGrid grid(benchStore, nullptr);
    grid.setChannels(sourceName, catalogItems().mid(0, gridChannels));
    const QDate today = QDate::currentDate();
    grid.setRange(today.startOfDay().toSecsSinceEpoch(), today.addDays(1).startOfDay().toSecsSinceEpoch());
    // Names, six hours of half-hour columns, the header and 20 rows, with the frame.
    grid.resize(180 + gridHours * 2 * 120 + 2 * grid.frameWidth(), 24 + gridChannels * 36 + 2 * grid.frameWidth());
    grid.show();
    QCoreApplication::processEvents();
    grid.scrollToTime(QDateTime::currentSecsSinceEpoch() - 3600);
    // The format of an X11 window's backing store.
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state)
        grid.viewport()->render(&image);
    state.counters["width"] = grid.viewport()->width();
    state.counters["height"] = grid.viewport()->height();
}

} // namespace

BENCHMARK(BM_NowColumnFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuideGridPaint)->Unit(benchmark::kMillisecond);

// Settings and data go to a private folder, so a run never sees the user's sources.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateBenchRun(home);
    QApplication app(argc, argv);
    TestEnv::applyNames();
    if (!initBenchmarks(&argc, argv))
        return 1;
    if (!importGuide(home)) {
        std::fprintf(stderr, "the guide could not be imported\n");
        return 1;
    }
    GuideStore store(Database::defaultPath());
    benchStore = &store;

    MainWindow window;
    dismissDialogsOf(window);
    // Tall enough for fifty rows of the Channels table.
    window.resize(1200, 2000);
    const MainWindowTestAccess access(window);
    SourceConfig source;
    source.name = sourceName;
    access.useSource(source);
    using Tab = MainWindowTestAccess::Tab;
    access.showTab(Tab::Channels);
    access.fill(Tab::Channels, {}, catalogItems());
    access.widgets(Tab::Channels).stack->setCurrentIndex(1);
    window.show();
    QCoreApplication::processEvents();
    benchWindow = &window;
    runBenchmarks();
    return 0;
}
