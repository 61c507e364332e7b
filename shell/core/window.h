#pragma once
// Window control from the page: the "window" plugin (read-only queries, close, destroy) over a
// backend interface, and the close-request logic that lets the page hold a close back without a
// hung or crashed page making the window unclosable.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/plugin.h"

namespace kvx::shell {

class EventRegistry;
class ReplySink;

struct Monitor {
  std::string name;
  int x = 0, y = 0;            // physical pixels
  int width = 0, height = 0;   // physical pixels
  double scale_factor = 1.0;
};

// A snapshot of the window, in physical pixels.
struct WindowState {
  std::string title;
  int inner_x = 0, inner_y = 0, inner_width = 0, inner_height = 0;
  int outer_x = 0, outer_y = 0, outer_width = 0, outer_height = 0;
  double scale_factor = 1.0;
  bool fullscreen = false, minimized = false, maximized = false, focused = false, decorated = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true, visible = true, enabled = true;
  bool always_on_top = false;
  std::string theme = "light";
  int cursor_x = 0, cursor_y = 0;
  std::optional<Monitor> current_monitor, primary_monitor;
  std::vector<Monitor> monitors;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual WindowState state() = 0;
  virtual void toggle_maximize() = 0;
  // Asks the window to close, exactly as the window manager's close button does.
  virtual void request_close() = 0;
  // Destroys the window and ends the application with status 0.
  virtual void destroy() = 0;
  // Calls `done(true)` when the page still runs scripts, `done(false)` when it does not answer in
  // time. Called at most once per probe.
  virtual void probe_page(std::function<void(bool alive)> done) = 0;
};

// Decides what a close request does. The page is asked (event kCloseRequestedEvent) only when it
// listens for it; it then destroys or closes the window itself.
class CloseController {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A repeated request this long after an unanswered one checks that the page still responds.
  static constexpr std::chrono::milliseconds kGrace{3000};

  CloseController(WindowBackend& window, EventRegistry& events, ReplySink& sink, std::string label,
                  Clock clock = nullptr);
  void on_close_request();
  // The page's process died: nothing can hold the window any more.
  void on_page_crashed();
  // A new page was loaded: its predecessor's pending request is void.
  void on_page_reset();
  bool pending() const { return pending_since_.has_value(); }

 private:
  void ask_page();
  WindowBackend& window_;
  EventRegistry& events_;
  ReplySink& sink_;
  std::string label_;
  Clock clock_;
  bool crashed_ = false;
  bool probing_ = false;
  std::optional<std::chrono::steady_clock::time_point> pending_since_;
  std::shared_ptr<int> alive_token_ = std::make_shared<int>(0);
};

std::unique_ptr<Plugin> make_window_plugin(WindowBackend& window, std::string label);

}  // namespace kvx::shell
