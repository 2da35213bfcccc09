#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CLI/Korvessarc.hpp"

int main(int argc, char** argv) {
    // A report can be hundreds of megabytes of lines; sent to a file or a
    // pipe it goes out in large writes rather than the library's few KiB.
    // A terminal keeps its line buffering. The buffer is given: without one
    // the C library ignores the size asked for and keeps its 4 KiB. The
    // report's blocks of a few MiB go past it straight to the file, all but
    // what fills it up first; a buffer as large as a block would have half
    // of every block copied through it.
    static char stdoutBuffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
    // Every session's passes take and give back buffers of a few hundred
    // KiB. Left to the default they are mapped afresh each time, and a long
    // log then spends most of its time faulting in new pages; kept in the
    // heap, the same pages serve session after session.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    std::vector<std::string> arguments(argv, argv + argc);
    veltrana::cli::Korvessarc program;
    return program.run(arguments);
}
