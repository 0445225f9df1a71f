/*
 * Adds up the progress of several downloads and shows it on a label. Reports are only stored; a
 * timer running between restart and stop turns their sum into text, so frequent reports cost no
 * repaints.
 */
#include "ui/loadprogress.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <utility>

namespace {

// A quick load shows no numbers that only flicker.
constexpr qint64 quietMs = 1000;
// Often enough to see it move, seldom enough to cost nothing beside a download.
constexpr int refreshMs = 200;

QString megabytes(qint64 bytes)
{
    // Decimal megabytes in the user's number format: 12345678 bytes give 12.3 where the point is
    // the decimal sign.
    return QLocale().toString(double(bytes) / 1e6, 'f', 1);
}

} // namespace

LoadProgress::LoadProgress(QLabel* progressLine, QObject* parent)
    : QObject(parent)
    , line(progressLine)
    , ticker(new QTimer(this))
{
    ticker->setInterval(refreshMs);
    connect(ticker, &QTimer::timeout, this, &LoadProgress::refresh);
    line->hide();
}

void LoadProgress::restart()
{
    downloads.clear();
    line->hide();
    running.start();
    ticker->start();
}

void LoadProgress::report(const QObject* download, qint64 received, qint64 total)
{
    // Replaces the download's earlier figures, so the values are running totals, not increments.
    downloads.insert(download, { received, total });
}

void LoadProgress::stop()
{
    ticker->stop();
    downloads.clear();
    line->hide();
}

QString LoadProgress::text(qint64 received, qint64 total)
{
    if (total < 0)
        return tr("%1 MB").arg(megabytes(received));
    return tr("%1 MB of %2 MB").arg(megabytes(received), megabytes(total));
}

void LoadProgress::refresh()
{
    // Until the first report there is nothing to add up, and the line stays hidden.
    if (downloads.isEmpty() || running.elapsed() < quietMs)
        return;
    const TransferProgress sum = summed(std::as_const(downloads));
    line->setText(text(sum.received, sum.total));
    line->show();
}
