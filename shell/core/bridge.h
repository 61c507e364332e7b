#pragma once
// The platform-neutral half of the page bridge: parsing the page's messages, routing each call to
// the host's command handler or to a plugin (after the permission check), and one responder per
// call that delivers the first answer through the backend's reply sink on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/invoke_handler.h"
#include "shell/core/plugin.h"

namespace kvx::shell {

// One call of the page: {"id": <integer>, "cmd": <text>, "args": <object>}, or
// {"id", "cmd", "bytesPayload": true} for a call whose argument was raw bytes.
struct BridgeMessage {
  uint64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  bool bytes_payload = false;  // the page passed raw bytes instead of an argument object
};

struct MessageError {
  std::optional<uint64_t> id;  // set when the message named a usable id: the call is then answered
  std::string text;
};

// Deepest nesting of arrays/objects a message may have; deeper input is refused before parsing,
// so a hostile page cannot exhaust the parser's stack.
inline constexpr size_t kMaxMessageDepth = 512;
// Largest message text accepted (request bodies travel inside messages).
inline constexpr size_t kMaxMessageBytes = size_t{1} << 30;

std::variant<BridgeMessage, MessageError> parse_message(std::string_view text);

// Where answers and events go. The backend implements it; it is only ever called on the main thread.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void reply_json(uint64_t id, const std::string& json_text) = 0;
  virtual void reply_bytes(uint64_t id, std::vector<uint8_t> bytes) = 0;
  virtual void reply_error(uint64_t id, const std::string& text) = 0;
  // Delivers {event, id, payload} to the page's handler number `handler`.
  virtual void deliver_event(uint64_t handler, const nlohmann::json& event) = 0;
};

// Permission check of plugin command keys: nullopt = allowed, else the refusal text.
using CommandCheck = std::function<std::optional<std::string>(std::string_view key, std::string_view window_label,
                                                              bool local_origin)>;
using HostHandler = std::function<std::optional<CommandAnswer>(const CommandCall&)>;
using PostToMain = std::function<void(std::function<void()>)>;

class Dispatcher {
 public:
  Dispatcher(ReplySink& sink, CommandCheck check, HostHandler host, PostToMain post_to_main);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Plugins in registration order; a later plugin with the same name is never reached.
  void add_plugin(std::unique_ptr<Plugin> plugin);
  // Calls init() on every plugin, in registration order.
  void init_plugins(const PluginEnv& env);
  Plugin* find_plugin(std::string_view name) const;
  std::vector<std::string> plugin_names() const;

  // One message posted by the page (main thread). Never throws.
  void handle_message(std::string_view text, std::string_view window_label, bool local_origin);
  // One parsed call (main thread). Never throws.
  void dispatch(const BridgeMessage& msg, std::string_view window_label, bool local_origin);

  // The page was replaced (reload, navigation): answers still owed to the old page are dropped.
  void page_reset();
  uint64_t generation() const;

  struct Shared;  // state the responders share with the dispatcher

 private:
  std::shared_ptr<Shared> shared_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandCheck check_;
  HostHandler host_;
};

// Text of the answer for a command nobody handles.
std::string command_not_found(std::string_view name);

}  // namespace kvx::shell
