/*
 * Keeps the list of event listeners and delivers events to them through the ReplySink, with a
 * plugin that lets the page listen, unlisten and emit. EventPlugin checks the arguments, then
 * works on an EventRegistry it shares with its creator. Nothing here takes a lock, and the sink
 * may be called on the main thread only, so emitting belongs there.
 */
#include "shell/core/events.h"

#include <algorithm>

#include "shell/core/bridge.h"

namespace kvx::shell {

// The returned id is what unlisten() expects later; `handler` is the page's own number and plays
// no part in finding the listener.
uint64_t EventRegistry::listen(std::string event, std::string target, uint64_t handler) {
  uint64_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), std::move(target), handler});
  return id;
}

// Both id and event must match, so a right id under a wrong event name removes nothing and gives
// false.
bool EventRegistry::unlisten(std::string_view event, uint64_t id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(),
                         [&](const Listener& l) { return l.id == id && l.event == event; });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

// A listener without a target hears every window. An empty `window_label` is no wildcard here,
// unlike the empty target of emit(): it matches untargeted listeners alone.
bool EventRegistry::has_listener(std::string_view event, std::string_view window_label) const {
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    return l.event == event && (l.target.empty() || l.target == window_label);
  });
}

size_t EventRegistry::emit(ReplySink& sink, std::string_view event, std::string_view target,
                           const nlohmann::json& payload) {
  // A handler may unlisten while we deliver: work on a copy.
  std::vector<Listener> matching;
  // An empty target on either side matches. Emitting to "main" reaches listeners for "main" and
  // untargeted ones, but not those for "settings".
  for (const auto& l : listeners_)
    if (l.event == event && (target.empty() || l.target.empty() || l.target == target)) matching.push_back(l);
  // A listener removed during this loop still gets the event and is included in the returned
  // count.
  for (const auto& l : matching)
    sink.deliver_event(l.handler, nlohmann::json{{"event", l.event}, {"id", l.id}, {"payload", payload}});
  return matching.size();
}

// The id counter is left alone, so an id handed out earlier cannot come to mean a new listener.
void EventRegistry::clear() { listeners_.clear(); }

// Accepts 1 to 256 bytes of the listed ASCII characters, independent of locale: `app:file/open_1`
// passes, `a b` and `é` do not.
bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

namespace {

// Target of a listen/emit_to: a label text, or {"kind": ..., "label": ...}; "" = any window.
std::string target_label(const nlohmann::json& args) {
  // "kind" is not consulted, and a shape without a usable label comes out as "", the any-window
  // target.
  auto it = args.find("target");
  if (it == args.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) {
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return label->get<std::string>();
  }
  return "";
}

std::optional<uint64_t> unsigned_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  // The JSON parser stores non-negative integers as unsigned, but a value built in C++ from a
  // signed integer keeps the signed type. Negative numbers and fractions such as 3.0 are refused.
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
  return std::nullopt;
}

class EventPlugin final : public Plugin {
 public:
  // Holds references, so the registry and the sink must outlive the plugin.
  EventPlugin(EventRegistry& registry, ReplySink& sink) : registry_(registry), sink_(sink) {}
  std::string_view name() const override { return "event"; }

  bool handle(PluginCall call) override {
    const auto& args = call.args;
    auto event_it = args.find("event");
    std::string event = event_it != args.end() && event_it->is_string() ? event_it->get<std::string>() : "";
    // The name is checked just for the commands handled below, so an unknown command still reaches
    // the final `return false` instead of being rejected for its event.
    if (call.command == "listen" || call.command == "unlisten" || call.command == "emit" ||
        call.command == "emit_to") {
      if (!is_valid_event_name(event)) {
        call.responder->reject("invalid args `event` for command " + std::string(call.command) +
                               ": Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
        return true;
      }
    }
    if (call.command == "listen") {
      auto handler = unsigned_arg(args, "handler");
      if (!handler) {
        call.responder->reject("invalid args `handler` for command listen: expected a handler number");
        return true;
      }
      // The decimal id is already valid JSON text and needs no dump.
      call.responder->resolve_json(std::to_string(registry_.listen(event, target_label(args), *handler)));
      return true;
    }
    if (call.command == "unlisten") {
      auto id = unsigned_arg(args, "eventId");
      if (!id) {
        call.responder->reject("invalid args `eventId` for command unlisten: expected an event id");
        return true;
      }
      // The result is ignored: removing a listener that is already gone also answers null.
      registry_.unlisten(event, *id);
      call.responder->resolve_json("null");
      return true;
    }
    if (call.command == "emit" || call.command == "emit_to") {
      auto payload_it = args.find("payload");
      nlohmann::json payload = payload_it != args.end() ? *payload_it : nlohmann::json();
      // Plain emit passes "" even if the page sent a target, so it reaches all listeners of the
      // event.
      std::string target = call.command == "emit_to" ? target_label(args) : "";
      registry_.emit(sink_, event, target, payload);
      call.responder->resolve_json("null");
      return true;
    }
    return false;
  }

 private:
  EventRegistry& registry_;
  ReplySink& sink_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(EventRegistry& registry, ReplySink& sink) {
  return std::make_unique<EventPlugin>(registry, sink);
}

}  // namespace kvx::shell
