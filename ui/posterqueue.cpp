/*
 * Keeps waiting downloads in one list and the URLs being fetched in a set: want() puts an owner's
 * URLs at the front, takeNext() moves one from the list to the set while slots remain, and
 * finished() frees its slot.
 */
#include "ui/posterqueue.h"

PosterQueue::PosterQueue(int maxInFlight)
    : maxInFlight(maxInFlight)
{
}

QStringList PosterQueue::want(const void* owner, const QStringList& urls)
{
    const QSet<QString> wanted(urls.cbegin(), urls.cend());
    QList<Download> updated;
    updated.reserve(urls.size() + queue.size());
    QSet<QString> added;
    for (const QString& url : urls) {
        if (!inFlight.contains(url) && !added.contains(url)) {
            added.insert(url);
            updated.append(Download { owner, url });
        }
    }
    QStringList dropped;
    // With A:x, B:y, A:z waiting and none in flight, want(A, [z, w]) leaves A:z, A:w, B:y and
    // returns x; other owners' entries keep their order behind.
    for (const Download& download : std::as_const(queue)) {
        if (download.owner != owner)
            updated.append(download);
        else if (!wanted.contains(download.url))
            dropped.append(download.url);
    }
    queue = std::move(updated);
    return dropped;
}

// Two grids may wait for one poster: it is fetched once, and its arrival serves both.
std::optional<PosterQueue::Download> PosterQueue::takeNext()
{
    while (!queue.isEmpty() && inFlight.size() < maxInFlight) {
        Download next = queue.takeFirst();
        if (inFlight.contains(next.url))
            continue;
        inFlight.insert(next.url);
        return next;
    }
    return std::nullopt;
}

void PosterQueue::finished(const QString& url)
{
    inFlight.remove(url);
}
