// Process entry: assembles the shell (plugins, command handler, setup hook), builds the
// application context on its own thread, and hands both to the shell's window loop.

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/invoke_handler.h"
#include "host/startup.h"
#include "shell/core/dialog.h"
#include "shell/core/http/http_plugin.h"
#include "shell/core/shell.h"

namespace kvx {

namespace {

// The command line carries nothing but the WebDriver switch, used only by the end-to-end tests.
shell::ShellOptions read_options(int argc, char** argv) {
  shell::ShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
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

  auto result = shell::run_shell(std::move(builder), std::move(*outcome.context), read_options(argc, argv));
  if (auto* err = std::get_if<shell::ShellError>(&result)) {
    if (err->stage == shell::ShellError::Stage::build) fail_shell_build(err->text);
    fail_setup(err->text);
  }
  std::exit(std::get<int>(result));
}

}  // namespace

}  // namespace kvx

int main(int argc, char** argv) { kvx::run(argc, argv); }
