#pragma once
// Window events over the bridge: the page's listeners by event name and target window, and the
// "event" plugin (listen, unlisten, emit, emit_to).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/plugin.h"

namespace kvx::shell {

class ReplySink;

// The event a window raises when it is asked to close; the page may hold the close back.
inline constexpr std::string_view kCloseRequestedEvent = "kvx://close-requested";

class EventRegistry {
 public:
  struct Listener {
    uint64_t id;           // the event id given back to the page
    std::string event;
    std::string target;    // window label, or "" for any
    uint64_t handler;      // the page's handler number
  };

  // Returns the new listener's event id.
  uint64_t listen(std::string event, std::string target, uint64_t handler);
  // false when no such listener exists.
  bool unlisten(std::string_view event, uint64_t id);
  bool has_listener(std::string_view event, std::string_view window_label) const;
  // Sends {event, id, payload} to every matching listener; returns how many got it. `target`
  // empty = every listener of the event.
  size_t emit(ReplySink& sink, std::string_view event, std::string_view target, const nlohmann::json& payload);
  // The page went away: its handlers no longer exist.
  void clear();
  size_t size() const { return listeners_.size(); }

 private:
  std::vector<Listener> listeners_;
  uint64_t next_id_ = 1;
};

// Valid event names: letters, digits, '-', '/', ':' and '_' (no empty name).
bool is_valid_event_name(std::string_view name);

// The "event" plugin over a registry the shell owns. Emitting needs the sink of the page.
std::unique_ptr<Plugin> make_event_plugin(EventRegistry& registry, ReplySink& sink);

}  // namespace kvx::shell
