#pragma once

#include "core/transferprogress.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

class QLabel;
class QTimer;

// The loading cover's second line: what the downloads of the load it covers have received, shown
// once the load has run for a second, and of how much when every one of them announced its
// length. Each download reports under a key of its own, the object that reports it.
class LoadProgress : public QObject {
    Q_OBJECT

public:
    LoadProgress(QLabel* line, QObject* parent);

    // A load begins: what earlier ones received no longer counts.
    void restart();
    // `total` is negative while the length is not known.
    void report(const QObject* download, qint64 received, qint64 total);
    // The cover is gone.
    void stop();

    // "12.3 MB of 200.0 MB", or "12.3 MB" when the total is not known.
    static QString text(qint64 received, qint64 total);

private:
    void refresh();

    QLabel* line = nullptr;
    QTimer* ticker = nullptr;
    QElapsedTimer running;
    QHash<const QObject*, TransferProgress> downloads;
};
