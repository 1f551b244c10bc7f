#pragma once

// Ends the process at once with the given status. Buffered standard output is
// flushed, but no static destructor or exit handler runs: worker threads that
// are still busy (a search, a page fetch, a download body) end with the
// process instead of racing the destruction of what they use.
[[noreturn]] void EndProcess(int status);
