#pragma once
// What the host hands the shell: the ordered plugins, the one command handler and the setup hook.
// `run_shell` is implemented by the platform backend (shell/gtk); the host sees nothing of it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/core/bridge.h"
#include "shell/core/plugin.h"

namespace kvx {
struct AppContext;
}

namespace kvx::shell {

// The application handle given to the setup hook.
struct AppHandle {
  const AppContext* context = nullptr;
  std::filesystem::path app_data_dir;
  std::vector<std::string> window_labels;
};

// nullopt = success, else the error text.
using SetupHook = std::function<std::optional<std::string>(AppHandle&)>;

class ShellBuilder {
 public:
  ShellBuilder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  // Replaces the default handler, which handles no command.
  ShellBuilder& invoke_handler(HostHandler h) {
    handler_ = std::move(h);
    return *this;
  }
  ShellBuilder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  std::vector<std::unique_ptr<Plugin>>& plugins() { return plugins_; }
  const HostHandler& handler() const { return handler_; }
  const SetupHook& setup_hook() const { return setup_; }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  HostHandler handler_ = [](const CommandCall&) { return std::optional<CommandAnswer>(); };
  SetupHook setup_;
};

struct ShellOptions {
  bool automation = false;  // allow WebDriver to drive the window (tests only)
};

struct ShellError {
  enum class Stage { build, setup } stage;
  std::string text;
};

// Builds the shell, runs the window loop; returns the loop's exit status, or the failure.
std::variant<int, ShellError> run_shell(ShellBuilder builder, AppContext context, const ShellOptions& options);

// The per-user application data folder: $XDG_DATA_HOME/<identifier> when XDG_DATA_HOME is an
// absolute path, else $HOME/.local/share/<identifier>; nullopt when neither can be used.
std::optional<std::filesystem::path> app_data_dir(const std::string& identifier, const char* xdg_data_home,
                                                  const char* home);

// Plugins that are registered and permitted but offer nothing the page calls.
std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_fs_plugin();

}  // namespace kvx::shell
