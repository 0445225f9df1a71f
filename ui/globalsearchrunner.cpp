/*
 * Keeps one query and one index build on the thread pool, and hands their answers back through two
 * future watchers. Each search raises a generation number; a finished query is reported only if
 * its number is still the newest, otherwise the wanted query is started again.
 */
#include "ui/globalsearchrunner.h"

#include <QtConcurrent/QtConcurrentRun>

GlobalSearchRunner::GlobalSearchRunner(QObject* parent)
    : QObject(parent)
    , queryWatcher(new QFutureWatcher<GlobalSearchResults>(this))
    , buildWatcher(new QFutureWatcher<GlobalSearchIndex>(this))
{
    connect(queryWatcher, &QFutureWatcherBase::finished, this, &GlobalSearchRunner::queryFinished);
    connect(buildWatcher, &QFutureWatcherBase::finished, this, &GlobalSearchRunner::buildFinished);
}

// The pool's threads hold copies of what they work on; only their answers must not arrive here.
GlobalSearchRunner::~GlobalSearchRunner()
{
    queryWatcher->waitForFinished();
    buildWatcher->waitForFinished();
}

void GlobalSearchRunner::rebuild(const QList<SourceConfig>& sources, const GlobalSearchIndex::HeldSections& held)
{
    Build build { sources, held };
    if (buildWatcher->isRunning()) {
        // A later request replaces one still waiting, so only the newest sources are built.
        pendingBuild = std::move(build);
        return;
    }
    startBuild(build);
}

void GlobalSearchRunner::search(const QString& query)
{
    wantedQuery = query;
    // Raised for an empty query too, so that a running query cannot refill the list afterwards.
    ++generation;
    if (query.isEmpty()) {
        Q_EMIT resultsReady(GlobalSearchResults { query, {} });
        return;
    }
    if (!queryWatcher->isRunning())
        startQuery();
}

void GlobalSearchRunner::startQuery()
{
    runningGeneration = generation;
    // The task shares ownership of its index, which stays alive even if a new one replaces it
    // meanwhile.
    queryWatcher->setFuture(QtConcurrent::run([index = index, query = wantedQuery] { return index->search(query); }));
}

void GlobalSearchRunner::queryFinished()
{
    if (runningGeneration == generation) {
        Q_EMIT resultsReady(queryWatcher->result());
        return;
    }
    if (!wantedQuery.isEmpty())
        startQuery();
}

void GlobalSearchRunner::startBuild(const Build& build)
{
    buildWatcher->setFuture(QtConcurrent::run(
        [previous = index, build] { return GlobalSearchIndex::fromCaches(build.sources, *previous, build.held); }));
}

void GlobalSearchRunner::buildFinished()
{
    index = std::make_shared<const GlobalSearchIndex>(buildWatcher->result());
    if (pendingBuild)
        startBuild(*std::exchange(pendingBuild, std::nullopt));
    Q_EMIT indexRebuilt();
    // Asking again raises the generation, which drops an answer still being computed from the old
    // index.
    if (!wantedQuery.isEmpty())
        search(wantedQuery);
}
