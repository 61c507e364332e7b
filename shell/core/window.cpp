/*
 * Settles what a close request does and answers the page's window commands, both through the same
 * window backend. The controller puts a close to the page as an event and remembers when it first
 * went unanswered; a later request may then probe the page and destroy the window if it is dead.
 * The plugin keeps no window state: each query takes a fresh snapshot from the backend and turns
 * one part of it into JSON.
 */
#include "shell/core/window.h"

#include <nlohmann/json.hpp>

#include "shell/core/bridge.h"
#include "shell/core/events.h"

namespace kvx::shell {

CloseController::CloseController(WindowBackend& window, EventRegistry& events, ReplySink& sink, std::string label,
                                 Clock clock)
    : window_(window), events_(events), sink_(sink), label_(std::move(label)), clock_(std::move(clock)) {
  // Leaving out the clock gives an empty function, which would throw when called.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

// With no listener, or after a crash, the window goes at once. Otherwise the age of the pending
// request decides: with a first request at 0 s, one at 1 s only asks again, while one at 3 s or
// later probes the page first.
void CloseController::on_close_request() {
  if (crashed_ || !events_.has_listener(kCloseRequestedEvent, label_)) {
    window_.destroy();
    return;
  }
  if (pending_since_ && clock_() - *pending_since_ >= kGrace) {
    // The probe already running will settle this request too.
    if (probing_) return;
    probing_ = true;
    // The probe may answer after this controller is gone. The token expires with it, so it must be
    // tested before any member is touched.
    std::weak_ptr<int> token = alive_token_;
    window_.probe_page([this, token](bool alive) {
      if (token.expired()) return;
      probing_ = false;
      // The page may have crashed while the probe was running, so an "alive" answer alone is not
      // enough.
      if (!alive || crashed_) {
        window_.destroy();
        return;
      }
      // The page is alive and merely holding the close back: clearing the time lets ask_page start
      // a new grace period.
      pending_since_.reset();
      ask_page();
    });
    return;
  }
  ask_page();
}

void CloseController::ask_page() {
  // Keeps the time of the first unanswered request, so repeated clicks cannot put off the probe.
  if (!pending_since_) pending_since_ = clock_();
  if (events_.emit(sink_, kCloseRequestedEvent, label_, nlohmann::json()) == 0) window_.destroy();
}

void CloseController::on_page_crashed() { crashed_ = true; }

void CloseController::on_page_reset() {
  pending_since_.reset();
  crashed_ = false;
}

namespace {

nlohmann::json size_json(int w, int h) { return {{"width", w}, {"height", h}}; }
nlohmann::json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }
nlohmann::json monitor_json(const std::optional<Monitor>& m) {
  // No monitor becomes JSON null, not an empty object.
  if (!m) return nullptr;
  return {{"name", m->name},
          {"size", size_json(m->width, m->height)},
          {"position", position_json(m->x, m->y)},
          {"scaleFactor", m->scale_factor}};
}

class WindowPlugin final : public Plugin {
 public:
  WindowPlugin(WindowBackend& window, std::string label) : window_(window), label_(std::move(label)) {}
  std::string_view name() const override { return "window"; }

  // Returns true once the call is answered, rejections included; false is kept for unknown
  // commands.
  bool handle(PluginCall call) override {
    auto cmd = call.command;
    // A missing or null label means this window; any other value must be a string equal to its
    // label.
    auto label_it = call.args.find("label");
    if (label_it != call.args.end() && !label_it->is_null() &&
        (!label_it->is_string() || label_it->get_ref<const std::string&>() != label_)) {
      call.responder->reject("window not found");
      return true;
    }
    auto answer = [&](const nlohmann::json& v) { call.responder->resolve_json(v.dump()); };
    if (cmd == "close") {
      answer(nullptr);
      window_.request_close();
      return true;
    }
    if (cmd == "destroy") {
      // Answered first, because the GTK backend's destroy() drops the waiting replies and a later
      // answer would find none.
      answer(nullptr);
      window_.destroy();
      return true;
    }
    if (cmd == "internal_toggle_maximize") {
      window_.toggle_maximize();
      answer(nullptr);
      return true;
    }
    if (cmd == "get_all_windows") {
      answer(nlohmann::json::array({label_}));
      return true;
    }
    // Checked before the snapshot, so an unknown command costs none. Each name here needs a branch
    // below, or its call would return true without an answer.
    static const char* const kQueries[] = {
        "scale_factor",    "inner_position",  "outer_position", "inner_size",       "outer_size",
        "is_fullscreen",   "is_minimized",    "is_maximized",   "is_focused",       "is_decorated",
        "is_resizable",    "is_maximizable",  "is_minimizable", "is_closable",      "is_visible",
        "is_enabled",      "title",           "current_monitor", "primary_monitor", "monitor_from_point",
        "available_monitors", "cursor_position", "theme",       "is_always_on_top"};
    bool known = false;
    for (const char* q : kQueries) known = known || cmd == q;
    if (!known) return false;

    WindowState s = window_.state();
    if (cmd == "scale_factor") answer(s.scale_factor);
    else if (cmd == "inner_position") answer(position_json(s.inner_x, s.inner_y));
    else if (cmd == "outer_position") answer(position_json(s.outer_x, s.outer_y));
    else if (cmd == "inner_size") answer(size_json(s.inner_width, s.inner_height));
    else if (cmd == "outer_size") answer(size_json(s.outer_width, s.outer_height));
    else if (cmd == "is_fullscreen") answer(s.fullscreen);
    else if (cmd == "is_minimized") answer(s.minimized);
    else if (cmd == "is_maximized") answer(s.maximized);
    else if (cmd == "is_focused") answer(s.focused);
    else if (cmd == "is_decorated") answer(s.decorated);
    else if (cmd == "is_resizable") answer(s.resizable);
    else if (cmd == "is_maximizable") answer(s.maximizable);
    else if (cmd == "is_minimizable") answer(s.minimizable);
    else if (cmd == "is_closable") answer(s.closable);
    else if (cmd == "is_visible") answer(s.visible);
    else if (cmd == "is_enabled") answer(s.enabled);
    else if (cmd == "is_always_on_top") answer(s.always_on_top);
    else if (cmd == "title") answer(s.title);
    else if (cmd == "theme") answer(s.theme);
    else if (cmd == "cursor_position") answer(position_json(s.cursor_x, s.cursor_y));
    else if (cmd == "current_monitor") answer(monitor_json(s.current_monitor));
    else if (cmd == "primary_monitor") answer(monitor_json(s.primary_monitor));
    else if (cmd == "available_monitors") {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& m : s.monitors) list.push_back(monitor_json(m));
      answer(list);
    } else if (cmd == "monitor_from_point") {
      auto num = [&](const char* k) -> std::optional<double> {
        auto it = call.args.find(k);
        if (it == call.args.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
      };
      auto x = num("x"), y = num("y");
      if (!x || !y) {
        call.responder->reject("invalid args for command monitor_from_point: expected numbers `x` and `y`");
        return true;
      }
      // Right and bottom edges are exclusive: with 1920-wide monitors at x 0 and 1920, x = 1920
      // hits only the second. Where monitors overlap the last listed wins; a point outside them
      // all answers null.
      std::optional<Monitor> hit;
      for (const auto& m : s.monitors)
        if (*x >= m.x && *x < m.x + m.width && *y >= m.y && *y < m.y + m.height) hit = m;
      answer(monitor_json(hit));
    }
    return true;
  }

 private:
  // Not owned: the backend must outlive the plugin.
  WindowBackend& window_;
  std::string label_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(WindowBackend& window, std::string label) {
  return std::make_unique<WindowPlugin>(window, std::move(label));
}

}  // namespace kvx::shell
