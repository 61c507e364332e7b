#pragma once
// Start-up pieces that do not need the window: building the application context on its own
// thread with a fixed 8 MiB stack, and the fatal reports that end start-up with status 101.

#include <cstddef>
#include <optional>
#include <string>

#include "host/context/app_context.h"

namespace kvx {

inline constexpr size_t kContextThreadStack = size_t{8} * 1024 * 1024;
inline constexpr int kFatalExitStatus = 101;
// The start-up thread's name (at most 15 bytes: the kernel's limit).
inline constexpr const char kContextThreadName[] = "gen-app-context";

struct ContextOutcome {
  enum class Status { ok, thread_failed, build_failed } status = Status::ok;
  std::optional<AppContext> context;
  std::string error;  // thread_failed: the system's error; build_failed: the builder's message
};

// Runs `build` on a new thread with exactly `stack_size` bytes of stack and joins it.
ContextOutcome create_context_on_thread(AppContext (*build)(), size_t stack_size = kContextThreadStack);

// Writes the report for a failed outcome to standard error and ends the process with status 101.
[[noreturn]] void fail_context(const ContextOutcome& outcome);
// "error while running the application: <error>", status 101.
[[noreturn]] void fail_shell_build(const std::string& error);
// "Failed to setup app: <error>", status 101.
[[noreturn]] void fail_setup(const std::string& error);

}  // namespace kvx
