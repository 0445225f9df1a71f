/*
 * Prepares a benchmark process to run unattended and supplies it with repeatable data. The
 * environment and the settings path must be redirected before the application object exists; after
 * that the library's flags are taken from the command line and the chosen benchmarks run. Nothing
 * is kept between calls: the smoke switch is read from the environment anew, and the catalog
 * generator starts from the same seed.
 */
#include "benchsupport.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>

bool benchSmokeRun()
{
    // Only the presence of the variable counts, so an empty value or 0 also selects the smoke run.
    return std::getenv("MIROVO_BENCH_SMOKE") != nullptr;
}

long benchSize(long full, long smoke)
{
    return benchSmokeRun() ? smoke : full;
}

void isolateBenchRun(const QTemporaryDir& home)
{
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void dismissDialogsOf(QWidget& window)
{
    auto* dismisser = new QTimer(&window);
    QObject::connect(dismisser, &QTimer::timeout, &window, [] {
        // The modal widget is looked up for the whole application, one per tick, so stacked
        // dialogs close from the top, 20 ms apart.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    dismisser->start(20);
}

QList<MediaItem> makeProviderCatalog(long count)
{
    static const char16_t* const countries[] = { u"UK", u"US", u"DE", u"FR", u"TR", u"AR", u"IN", u"PL", u"NL", u"ES" };
    static const char16_t* const brands[] = { u"BBC", u"Sky", u"Fox", u"Canal+", u"TRT", u"Eurosport", u"Discovery",
        u"National Geographic", u"MTV", u"CNN", u"beIN", u"Disney", u"HBO", u"RTL", u"ZDF", u"Télé", u"Россия",
        u"Ärzte", u"ESPN", u"Nickelodeon" };
    static const char16_t* const words[] = { u"News", u"Sports", u"Movies", u"Kids", u"Music", u"Cinema", u"One",
        u"Two", u"Action", u"Comedy", u"Family", u"Documentary", u"Premier", u"Life", u"World" };
    static const char16_t* const qualities[] = { u"", u" HD", u" FHD", u" 4K", u" SD", u" (backup)" };
    QList<MediaItem> items;
    items.reserve(count);
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return (seed >> 8) % bound;
    };
    for (long i = 0; i < count; ++i) {
        MediaItem item;
        item.id = QString::number(100000 + i);
        // The bounds 10, 20, 15 and 6 are the lengths of the tables above and must change with
        // them.
        item.name = QString::fromUtf16(countries[next(10)]) + QStringLiteral(": ")
            + QString::fromUtf16(brands[next(20)]) + QLatin1Char(' ') + QString::fromUtf16(words[next(15)])
            + QLatin1Char(' ') + QString::number(next(100)) + QString::fromUtf16(qualities[next(6)]);
        item.categoryId = QString::number(next(300));
        item.iconUrl = QStringLiteral("http://logos.example/") + item.id + QStringLiteral(".png");
        item.rating = next(100) / 10.0;
        item.addedAt = 1600000000 + next(100000000);
        items.append(item);
    }
    return items;
}

bool initBenchmarks(int* argc, char** argv)
{
    benchmark::Initialize(argc, argv);
    return !benchmark::ReportUnrecognizedArguments(*argc, argv);
}

void runBenchmarks()
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
