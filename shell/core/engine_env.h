#pragma once
// Settings of the page's script engine. The page runs in WebKit's web process, which starts with
// our environment and whose engine reads its options from JSC_<name> variables as it starts; the
// web view has no other way to set them before the engine is made. The programs we start ourselves
// (openers, the browser) get our environment without them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::shell {

struct EngineSetting {
  std::string_view variable;  // "JSC_<option>"
  std::string_view value;
};

// The settings, in the order they are set.
std::span<const EngineSetting> page_engine_settings();

// Sets each setting whose variable the environment does not hold yet (a value the user set is
// kept). Call first thing in main: changing the environment is unsafe once threads run.
void set_page_engine_environment();

// The variables set_page_engine_environment set, for removal from what children inherit.
std::span<const std::string> engine_variables_set();

// `env` (NAME=VALUE entries, NULL-terminated, like `environ`) without the variables this process
// set for its page's engine.
std::vector<std::string> environment_without_engine_settings(char* const* env);

}  // namespace kvx::shell
