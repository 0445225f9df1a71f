#pragma once

#include <QString>
#include <QtGlobal>

// Pure rules of the player panel and of playback recovery, kept apart from the window so that
// they can be checked without a player or a network.

// Wait before automatic reconnection attempt `attempt` (counted from 1) of a live stream:
// doubling from one second, capped at fifteen.
int reconnectDelayMs(int attempt);

// Player time as "mm:ss" below an hour and "h:mm:ss" from an hour on; negative times read 0.
QString formatMs(qint64 ms);
