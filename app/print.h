// The game's few lines for a terminal (results, errors, the start-up's times), written through
// C's streams rather than iostreams, whose start-up every process would otherwise pay.
#pragma once

#include <cstdio>
#include <string_view>

namespace ld {

/// Writes the text as it stands to standard output, then flushes (a reader on a pipe sees it).
inline void printOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

/// The same to standard error.
inline void printErr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace ld
