/*
 * Writes time-stamped start-up steps to stderr.
 */
#include "shell/core/start_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace kvx::shell {

void start_trace(const char* step, const char* detail) {
  // Read once, on the first call; later changes to the variable have no effect. An empty value
  // also counts as set.
  static const bool on = std::getenv("KVX_START_TRACE") != nullptr;
  if (!on) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "kvx-trace %.3f %s%s%s\n", static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6,
               step, detail ? " " : "", detail ? detail : "");
}

}  // namespace kvx::shell
