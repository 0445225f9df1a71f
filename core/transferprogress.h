#pragma once

#include <QtGlobal>

// How far downloads have come: bytes received, of a total that is negative while unknown.
struct TransferProgress {
    qint64 received = 0;
    qint64 total = -1;
};

// Several downloads as one: the total is known only once every one of them announced its own.
template <typename Transfers> TransferProgress summed(const Transfers& transfers)
{
    TransferProgress sum { 0, 0 };
    for (const TransferProgress& transfer : transfers) {
        sum.received += transfer.received;
        sum.total = transfer.total < 0 || sum.total < 0 ? -1 : sum.total + transfer.total;
    }
    return sum;
}
