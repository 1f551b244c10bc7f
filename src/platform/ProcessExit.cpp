/*
 * Flushes all stdio output streams, then exits skipping destructors and handlers.
 */
#include "ProcessExit.h"

#include <cstdio>
#include <unistd.h>

void EndProcess(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}
