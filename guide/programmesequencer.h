#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <optional>

// Puts the programmes of each catalog channel one after another as a guide lists them: a programme
// without a stop, or with a stop before its start, ends where the channel's next one starts (and
// is dropped when none follows); where two overlap the earlier-starting one stays whole and the
// other is cut or, when nothing of it is left, dropped. Programmes that end before `keepFrom` go.
class ProgrammeSequencer {
public:
    using Output = std::function<bool(
        int channel, qint64 start, qint64 stop, const QByteArray& title, const QByteArray& description)>;

    ProgrammeSequencer(qsizetype channelCount, qint64 keepFrom, Output output);

    // False when the output failed.
    bool add(
        int channel, qint64 start, std::optional<qint64> stop, const QByteArray& title, const QByteArray& description);
    bool finish();

private:
    struct Programme {
        qint64 start = 0;
        std::optional<qint64> stop;
        QByteArray title;
        QByteArray description;
    };
    struct Lane {
        std::optional<Programme> pending;
        qint64 writtenEnd = std::numeric_limits<qint64>::min();
    };

    bool write(int channel, Lane& lane, const Programme& programme);
    // Moves the start past what is written; false when nothing is left.
    static bool clip(Programme& programme, qint64 writtenEnd);

    QList<Lane> lanes;
    qint64 keepFrom;
    Output output;
};
