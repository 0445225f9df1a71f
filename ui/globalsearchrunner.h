#pragma once

#include "core/records.h"
#include "ui/globalsearch.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Runs the search over every source off the GUI thread: one index build and one query at a time,
// each on the thread pool. A query asked for while another runs waits, and only the newest one
// waiting is run; an answer to anything but the newest query is dropped, so the GUI thread only
// ever sees answers to what the field holds now.
class GlobalSearchRunner : public QObject {
    Q_OBJECT

public:
    explicit GlobalSearchRunner(QObject* parent);
    ~GlobalSearchRunner() override;

    // Rebuilds the index from the caches of `sources` (the sections of `held` from memory); queries
    // go to the previous index meanwhile, and the current query is asked again of the new one.
    void rebuild(const QList<SourceConfig>& sources, const GlobalSearchIndex::HeldSections& held = {});
    // An empty query answers at once, with nothing.
    void search(const QString& query);

Q_SIGNALS:
    void resultsReady(const GlobalSearchResults& results);
    void indexRebuilt();

private:
    void startQuery();
    void queryFinished();
    struct Build {
        QList<SourceConfig> sources;
        GlobalSearchIndex::HeldSections held;
    };
    void startBuild(const Build& build);
    void buildFinished();

    std::shared_ptr<const GlobalSearchIndex> index = std::make_shared<const GlobalSearchIndex>();
    QString wantedQuery;
    // Bumped by every query and every new index: an answer of an older one is stale.
    quint64 generation = 0;
    quint64 runningGeneration = 0;
    QFutureWatcher<GlobalSearchResults>* queryWatcher = nullptr;
    QFutureWatcher<GlobalSearchIndex>* buildWatcher = nullptr;
    std::optional<Build> pendingBuild;
};
