#pragma once

// MIROVO_LOAD_DEBUG=1: one line on the standard error stream when the window is painted the first
// time and whenever the catalog loads it waits for have settled ("[Load] window painted", "[Load]
// catalog settled"), so that a start can be timed from outside the program.
void traceLoad(const char* event);
