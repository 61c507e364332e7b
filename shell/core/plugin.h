#pragma once
// What a shell plugin sees of the shell: its calls, one responder per call, and the context.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvx {
struct AppContext;
}

namespace kvx::shell {

class DialogBackend;

// Takes exactly one answer for one call. Safe to call from any thread: the shell marshals the
// answer to the main thread. Answers after the first are ignored.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve_json(std::string json_text) = 0;
  virtual void resolve_bytes(std::vector<uint8_t> bytes) = 0;
  virtual void reject(std::string text) = 0;
};
using ResponderPtr = std::shared_ptr<Responder>;

struct PluginEnv {
  const AppContext* context = nullptr;
  std::filesystem::path app_data_dir;  // per-user application data folder (XDG rule)
  // Runs a function on the main thread, soon.
  std::function<void(std::function<void()>)> post_to_main;
  // Native dialogs of the platform backend (main thread only); null where there are none.
  DialogBackend* dialogs = nullptr;
};

struct PluginCall {
  std::string_view command;       // e.g. "fetch" of "plugin:http|fetch"
  const nlohmann::json& args;     // argument object (empty object when none was given)
  std::string_view window_label;  // "main"
  ResponderPtr responder;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;  // "http", "dialog", "fs", "shell", ...
  virtual void init(const PluginEnv& env) { (void)env; }
  // false: the plugin has no such command (the core answers the error).
  virtual bool handle(PluginCall call) = 0;
};

}  // namespace kvx::shell
