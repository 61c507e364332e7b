/*
 * Tests the event and window plugins, the closing of a window and the choice of the data folder,
 * with no real window. Plugin commands pass through a Dispatcher made afresh for each call, while
 * events go to the sink the plugin was built with. In the close tests the controller looks up
 * listeners in the EventRegistry, asks the page through the sink, and destroys the fake window
 * when no page can hold it. Time there moves only when a test moves it.
 */
#include <gtest/gtest.h>

#include "fake_sink.h"
#include "shell/core/events.h"
#include "shell/core/shell.h"
#include "shell/core/window.h"

using namespace kvx::shell;
using nlohmann::json;

namespace {

// Runs one plugin command and returns the single answer it gave.
RecordingSink::Reply call_plugin(Plugin& p, std::string_view cmd, const json& args) {
  // This sink sees the command's reply only. Events land in the sink that the test gave the
  // plugin, so the two never mix.
  RecordingSink sink;
  Dispatcher d(sink, nullptr, nullptr, nullptr);
  // The dispatcher takes ownership of what it is given and dies with this call. The forwarding
  // wrapper dies with it, while the caller's plugin lives on and can be called again.
  struct Borrowed : Plugin {
    explicit Borrowed(Plugin& p) : p_(p) {}
    std::string_view name() const override { return p_.name(); }
    bool handle(PluginCall c) override { return p_.handle(c); }
    Plugin& p_;
  };
  d.add_plugin(std::make_unique<Borrowed>(p));
  d.dispatch(BridgeMessage{1, "plugin:" + std::string(p.name()) + "|" + std::string(cmd), args}, "main", true);
  // The ASSERT macros need a void function, so a wrong count is only recorded here, and an empty
  // Reply stands in when there is nothing to index.
  EXPECT_EQ(sink.replies.size(), 1u) << cmd;
  return sink.replies.empty() ? RecordingSink::Reply{} : sink.replies[0];
}

TEST(Events, ListenEmitUnlistenThroughThePlugin) {
  RecordingSink sink;
  EventRegistry reg;
  auto plugin = make_event_plugin(reg, sink);

  // A target may be an object with a label or, as in the next call, the bare label.
  auto a = call_plugin(*plugin, "listen", {{"event", "kvx://close-requested"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 7}});
  auto b = call_plugin(*plugin, "listen", {{"event", "other"}, {"target", "main"}, {"handler", 8}});
  ASSERT_EQ(a.kind, "json");
  EXPECT_NE(a.text, b.text) << "each listener gets its own event id";
  EXPECT_TRUE(reg.has_listener(kCloseRequestedEvent, "main"));
  EXPECT_FALSE(reg.has_listener(kCloseRequestedEvent, "second"));

  EXPECT_EQ(call_plugin(*plugin, "emit", {{"event", "other"}, {"payload", {{"n", 1}}}}).kind, "json");
  // Only handler 8 is called, as handler 7 listens for another event. The delivered id is the one
  // that listen answered with, not the handler number.
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].first, 8u);
  EXPECT_EQ(sink.events[0].second, (json{{"event", "other"}, {"id", std::stoull(b.text)}, {"payload", {{"n", 1}}}}));

  call_plugin(*plugin, "emit_to", {{"event", "other"}, {"target", "elsewhere"}});
  EXPECT_EQ(sink.events.size(), 1u) << "emit_to reaches only the target window";

  call_plugin(*plugin, "unlisten", {{"event", "kvx://close-requested"}, {"eventId", std::stoull(a.text)}});
  EXPECT_FALSE(reg.has_listener(kCloseRequestedEvent, "main"));
}

TEST(Events, RefusesBadNamesAndHandlers) {
  RecordingSink sink;
  EventRegistry reg;
  auto plugin = make_event_plugin(reg, sink);
  // Bad names are empty, hold a space or angle brackets, or are missing; bad handlers are negative
  // or a string. The size check after the loop shows that a refused call leaves no listener
  // behind.
  for (const json& args : {json{{"event", ""}, {"handler", 1}}, json{{"event", "a b"}, {"handler", 1}},
                           json{{"event", "x<script>"}, {"handler", 1}}, json{{"handler", 1}},
                           json{{"event", "ok"}, {"handler", -1}}, json{{"event", "ok"}, {"handler", "1"}}}) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(call_plugin(*plugin, "listen", args).kind, "error");
  }
  EXPECT_EQ(reg.size(), 0u);
}

// The first delivery empties the registry while emit is still under way. Both listeners must still
// be reached and counted, so emit cannot walk the live list while it delivers.
TEST(Events, AHandlerThatUnlistensWhileDeliveredDoesNotBreakTheEmit) {
  EventRegistry reg;
  struct Unlistening : RecordingSink {
    EventRegistry* reg = nullptr;
    void deliver_event(uint64_t h, const json& e) override {
      RecordingSink::deliver_event(h, e);
      reg->clear();
    }
  } sink;
  sink.reg = &reg;
  reg.listen("e", "", 1);
  reg.listen("e", "", 2);
  EXPECT_EQ(reg.emit(sink, "e", "", nullptr), 2u);
  EXPECT_EQ(sink.events.size(), 2u);
}

// Counts the control calls instead of acting on them, and keeps each probe's callback so that a
// test can leave the page unanswered for as long as it likes.
class FakeWindow : public WindowBackend {
 public:
  WindowState state() override {
    WindowState s;
    s.title = "Korvanex";
    s.inner_width = 1200;
    s.inner_height = 800;
    s.monitors.push_back(Monitor{"A", 0, 0, 1280, 1024, 1.0});
    s.monitors.push_back(Monitor{"B", 1280, 0, 1920, 1080, 2.0});
    return s;
  }
  void toggle_maximize() override { ++toggles; }
  void request_close() override { ++close_requests; }
  void destroy() override { ++destroys; }
  void probe_page(std::function<void(bool)> done) override { probes.push_back(std::move(done)); }
  int toggles = 0, close_requests = 0, destroys = 0;
  std::vector<std::function<void(bool)>> probes;
};

TEST(WindowPlugin, AnswersQueriesAndControlsOnlyItsOwnWindow) {
  FakeWindow w;
  auto plugin = make_window_plugin(w, "main");
  EXPECT_EQ(call_plugin(*plugin, "title", json::object()).text, "\"Korvanex\"");
  EXPECT_EQ(json::parse(call_plugin(*plugin, "inner_size", {{"label", "main"}}).text),
            (json{{"width", 1200}, {"height", 800}}));
  // Monitor B starts at x 1280 and is 1920 wide, so it covers 1280 to 3199 and holds 1500. The
  // point at -5 lies left of both monitors and gives null.
  EXPECT_EQ(json::parse(call_plugin(*plugin, "monitor_from_point", {{"x", 1500}, {"y", 10}}).text)["name"], "B");
  EXPECT_EQ(call_plugin(*plugin, "monitor_from_point", {{"x", -5}, {"y", 10}}).text, "null");
  EXPECT_EQ(json::parse(call_plugin(*plugin, "get_all_windows", json::object()).text), json::array({"main"}));
  // A label naming another window is refused before anything happens, as the destroy count of 0
  // confirms.
  EXPECT_EQ(call_plugin(*plugin, "title", {{"label", "other"}}).kind, "error");
  EXPECT_EQ(call_plugin(*plugin, "destroy", {{"label", "other"}}).kind, "error");
  EXPECT_EQ(w.destroys, 0);
  EXPECT_EQ(call_plugin(*plugin, "set_title", {{"title", "x"}}).text, "Command plugin:window|set_title not found");
  call_plugin(*plugin, "close", json::object());
  EXPECT_EQ(w.close_requests, 1);
  EXPECT_EQ(w.destroys, 0) << "close only asks; the page may hold it back";
  call_plugin(*plugin, "destroy", json::object());
  EXPECT_EQ(w.destroys, 1);
}

// The controller comes last because its initializer takes the members above it, and its clock
// reads the "now" field.
struct CloseFixture : ::testing::Test {
  FakeWindow window;
  EventRegistry events;
  RecordingSink sink;
  std::chrono::steady_clock::time_point now{};
  CloseController close{window, events, sink, "main", [this] { return now; }};
  void page_listens() { events.listen(std::string(kCloseRequestedEvent), "main", 3); }
};

TEST_F(CloseFixture, WithoutAListenerTheWindowCloses) {
  // A listener for some other event gives the page no say in closing.
  events.listen("something-else", "main", 1);
  close.on_close_request();
  EXPECT_EQ(window.destroys, 1);
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(CloseFixture, AListeningPageIsAskedAndMayHoldTheClose) {
  page_listens();
  close.on_close_request();
  EXPECT_EQ(window.destroys, 0);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].second["event"], kCloseRequestedEvent);
  // Half a second is still within the grace time, so the page is simply asked again and no probe
  // starts.
  now += std::chrono::milliseconds(500);
  close.on_close_request();  // the page's own close after saving
  EXPECT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(window.destroys, 0);
  EXPECT_TRUE(window.probes.empty());
}

TEST_F(CloseFixture, ARepeatedRequestClosesAHungPageButAsksALiveOne) {
  page_listens();
  close.on_close_request();
  // Waiting exactly kGrace is enough: the next request probes the page instead of sending it
  // another event.
  now += CloseController::kGrace;
  close.on_close_request();
  ASSERT_EQ(window.probes.size(), 1u);
  close.on_close_request();  // while the probe runs
  EXPECT_EQ(window.probes.size(), 1u);
  // True means that the page answered. The two requests before this sent no event of their own, so
  // the second event comes from this answer.
  window.probes[0](true);
  EXPECT_EQ(window.destroys, 0);
  EXPECT_EQ(sink.events.size(), 2u) << "a live page is asked again";

  now += CloseController::kGrace;
  close.on_close_request();
  ASSERT_EQ(window.probes.size(), 2u);
  window.probes[1](false);
  EXPECT_EQ(window.destroys, 1) << "a page that does not answer cannot hold the window";
}

TEST_F(CloseFixture, ACrashedPageNeverHoldsTheWindowAndANewPageStartsAfresh) {
  page_listens();
  close.on_page_crashed();
  close.on_close_request();
  EXPECT_EQ(window.destroys, 1);

  // The reset ends the crashed state, so the new page's listener counts again and the destroy
  // count stays at 1. The later reset also drops a question that is still open.
  close.on_page_reset();
  page_listens();
  close.on_close_request();
  EXPECT_EQ(window.destroys, 1);
  EXPECT_TRUE(close.pending());
  close.on_page_reset();
  EXPECT_FALSE(close.pending());
}

}  // namespace

namespace {

TEST(AppDataDir, FollowsTheXdgRule) {
  using kvx::shell::app_data_dir;
  EXPECT_EQ(app_data_dir("com.pelmora.dev", "/x/data", "/home/u"), std::filesystem::path("/x/data/com.pelmora.dev"));
  // A relative or empty XDG_DATA_HOME is ignored.
  EXPECT_EQ(app_data_dir("com.pelmora.dev", "rel/data", "/home/u"),
            std::filesystem::path("/home/u/.local/share/com.pelmora.dev"));
  EXPECT_EQ(app_data_dir("com.pelmora.dev", "", "/home/u"), std::filesystem::path("/home/u/.local/share/com.pelmora.dev"));
  EXPECT_EQ(app_data_dir("com.pelmora.dev", nullptr, "/home/u"),
            std::filesystem::path("/home/u/.local/share/com.pelmora.dev"));
  // With neither an absolute XDG_DATA_HOME nor a home folder there is no path to build, and empty
  // strings count as unset.
  EXPECT_EQ(app_data_dir("com.pelmora.dev", nullptr, nullptr), std::nullopt);
  EXPECT_EQ(app_data_dir("com.pelmora.dev", "", ""), std::nullopt);
}

}  // namespace
