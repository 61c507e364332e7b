/*
 * Works out the per-user data folder and supplies two plugins that have a name but decline every
 * command.
 */
#include "shell/core/shell.h"

namespace kvx::shell {

std::optional<std::filesystem::path> app_data_dir(const std::string& identifier, const char* xdg_data_home,
                                                  const char* home) {
  // A relative or empty value fails the slash test, so "data" with HOME=/home/u leads to
  // /home/u/.local/share plus the identifier.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::filesystem::path(xdg_data_home) / identifier;
  if (home && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share" / identifier;
  return std::nullopt;
}

namespace {

// Named so that permitted calls get a clear "not found" instead of a missing plugin.
class EmptyPlugin final : public Plugin {
 public:
  explicit EmptyPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(PluginCall) override { return false; }

 private:
  // A view, not a copy: the text must outlive the plugin, as the literals passed below do.
  std::string_view name_;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<EmptyPlugin>("shell"); }
std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<EmptyPlugin>("fs"); }

}  // namespace kvx::shell
