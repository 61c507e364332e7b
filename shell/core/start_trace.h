#pragma once

// Start-up trace: with KVX_START_TRACE set, each step of the start writes one line to stderr,
// "kvx-trace <ms since the epoch> <step>[ <detail>]", so that a benchmark can lay the program's steps beside
// the page's own marks. Without the variable it writes nothing.

namespace kvx::shell {

void start_trace(const char* step, const char* detail = nullptr);

}  // namespace kvx::shell
