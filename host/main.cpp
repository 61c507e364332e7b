// Process entry: assembles the shell (plugins, command handler, setup hook), builds the
// application context on its own thread, and hands both to the shell's window loop.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "host/invoke_handler.h"
#include "host/startup.h"
#include "shell/core/dialog.h"
#include "shell/core/engine_env.h"
#include "shell/core/http/http_plugin.h"
#include "shell/core/shell.h"
#include "shell/core/start_trace.h"

namespace kvx {

namespace {

#ifdef KVX_TEST_HOOKS
constexpr bool kTestHooks = true;
#else
constexpr bool kTestHooks = false;
#endif

// The command line carries nothing but the WebDriver switch, used only by the end-to-end tests.
// A build without test hooks refuses it, and says which test variables it ignores, so a user's
// program can never be driven or have its file pickers answered from outside.
shell::ShellOptions read_options(int argc, char** argv) {
  shell::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") != 0) continue;
    if (!kTestHooks) {
      std::fprintf(stderr, "korvanex: --automation refused: this build has no test hooks\n");
      std::exit(2);
    }
    options.automation = true;
  }
  if (!kTestHooks) {
    static constexpr char kPrefix[] = "KORVANEX_TEST_";
    for (char** env = environ; env && *env; ++env) {
      if (std::strncmp(*env, kPrefix, sizeof kPrefix - 1) != 0) continue;
      const char* eq = std::strchr(*env, '=');
      std::string name = eq ? std::string(*env, static_cast<size_t>(eq - *env)) : std::string(*env);
      std::fprintf(stderr, "korvanex: ignoring %s: this build has no test hooks\n", name.c_str());
    }
  }
  return options;
}

[[noreturn]] void run(int argc, char** argv) {
  shell::ShellBuilder builder;
  builder.plugin(shell::make_process_plugin())
      .plugin(shell::make_fs_plugin())
      .plugin(shell::make_http_plugin())
      .plugin(shell::make_dialog_plugin());
  builder.invoke_handler([](const CommandCall& call) { return invoke_handler(call); });
  builder.setup([](shell::AppHandle&) -> std::optional<std::string> { return std::nullopt; });

  ContextOutcome outcome = create_context_on_thread(&build_app_context);
  if (outcome.status != ContextOutcome::Status::ok) fail_context(outcome);
  shell::start_trace("context built");

  auto result = shell::run_shell(std::move(builder), std::move(*outcome.context), read_options(argc, argv));
  if (auto* err = std::get_if<shell::ShellError>(&result)) {
    if (err->stage == shell::ShellError::Stage::build) fail_shell_build(err->text);
    fail_setup(err->text);
  }
  std::exit(std::get<int>(result));
}

}  // namespace

}  // namespace kvx

int main(int argc, char** argv) {
  kvx::shell::start_trace("main");
  // Before any thread starts: the web view's processes inherit the environment.
  kvx::shell::set_page_engine_environment();
  kvx::run(argc, argv);
}
