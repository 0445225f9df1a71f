#pragma once

#include <QtGlobal>

#include <functional>

// Splits a pass over many entries into chunks that a few threads take in turn. The calling thread
// takes chunks too and returns once every chunk is done, so a pass moves on even when every helper
// is busy, and on a single core it simply runs alone.

// How many chunks a pass over `count` entries is worth: one below some thousands, where
// starting helpers would cost more than it saves.
int chunkCountFor(qsizetype count);

// The range of entries [first, last) of chunk `chunk` of `chunkCount` over `count` entries.
struct ChunkRange {
    qsizetype first;
    qsizetype last;
};
ChunkRange chunkRange(qsizetype count, int chunkCount, int chunk);

// Runs `work(chunk)` for every chunk in [0, chunkCount), each once, on any of the threads.
void forEachChunk(int chunkCount, const std::function<void(int)>& work);
