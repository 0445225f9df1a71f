#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The poster downloads of the grids: a few at a time, the most recently wanted first. A grid that
// scrolls on says again what it wants, and what it asked for before and no longer needs is
// dropped before it ever reaches the network, so the posters in view never wait behind those of
// tiles long gone. Pure bookkeeping: the window does the requests.
class PosterQueue {
public:
    struct Download {
        const void* owner = nullptr;
        QString url;
    };

    // Browsers open about as many connections to one host.
    static constexpr int defaultMaxInFlight = 6;

    explicit PosterQueue(int maxInFlight = defaultMaxInFlight);

    // Replaces what `owner` waits for with `urls`, most wanted first; URLs already in flight are
    // not asked for twice. Returns the URLs `owner` waited for and no longer does.
    QStringList want(const void* owner, const QStringList& urls);

    // The next download to start, if a slot is free; it counts as in flight from now on.
    std::optional<Download> takeNext();
    void finished(const QString& url);

    bool isInFlight(const QString& url) const { return inFlight.contains(url); }
    // Downloads not started yet, one per grid that waits for them.
    qsizetype waiting() const { return queue.size(); }

private:
    QList<Download> queue;
    QSet<QString> inFlight;
    int maxInFlight;
};
