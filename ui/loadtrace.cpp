/*
 * Writes and flushes one line per event if the variable, read once, is non-zero.
 */
#include "ui/loadtrace.h"

#include <QtGlobal>

#include <cstdio>

void traceLoad(const char* event)
{
    static const bool enabled = qEnvironmentVariableIntValue("MIROVO_LOAD_DEBUG") != 0;
    if (!enabled)
        return;
    std::fprintf(stderr, "[Load] %s\n", event);
    std::fflush(stderr);
}
