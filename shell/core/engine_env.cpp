#include "shell/core/engine_env.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kvx::shell {

namespace {

// Most of what the page's process holds beyond a blank page is the engine's: its collected heap,
// the code it compiled and what its compilers leave behind. Its first collection comes at 8 MB of
// heap, not 32 MB: start-up leaves much short-lived garbage.
// (The engine's small-memory mode saved another 4-5 MB, but made start-up about 80 ms and a 20 MB
// response's arrival in the page about twice as slow; the optimising compiler taking functions
// later saved 3 MB at start, but drawing a large response's tree took a third longer.)
constexpr std::array kSettings{
    EngineSetting{"JSC_largeHeapSize", "8388608"},
};

std::vector<std::string>& set_by_us() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::span<const EngineSetting> page_engine_settings() { return kSettings; }

void set_page_engine_environment() {
  for (const auto& s : kSettings) {
    const std::string name(s.variable);
    if (std::getenv(name.c_str())) continue;
    if (setenv(name.c_str(), std::string(s.value).c_str(), 0) == 0 &&
        std::find(set_by_us().begin(), set_by_us().end(), name) == set_by_us().end())
      set_by_us().push_back(name);
  }
}

std::span<const std::string> engine_variables_set() { return set_by_us(); }

std::vector<std::string> environment_without_engine_settings(char* const* env) {
  std::vector<std::string> out;
  for (; env && *env; ++env) {
    const std::string_view entry(*env);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::find(set_by_us().begin(), set_by_us().end(), name) != set_by_us().end()) continue;
    out.emplace_back(entry);
  }
  return out;
}

}  // namespace kvx::shell
