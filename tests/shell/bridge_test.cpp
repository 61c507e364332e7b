/*
 * Tests how text from the page becomes a command call and how each call gets its answer. The first
 * group feeds raw text to parse_message and checks for either a message or an error carrying the
 * id to answer. The second drives a Dispatcher through Harness, whose callbacks stand in for the
 * permission check, the host commands and the main-thread queue, while a scripted plugin answers,
 * throws, stalls or forgets. Replies collect in a recording sink. Answers given on another thread
 * reach it only after run_posted, so the order of send, join and run_posted matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fake_sink.h"
#include "shell/core/bridge.h"

using namespace kvx;
using namespace kvx::shell;
using nlohmann::json;

namespace {

struct ParseCase {
  std::string name;
  std::string text;
  bool ok;
  // Empty means no usable id could be read, so nobody can be answered. Not looked at when ok is
  // true.
  std::optional<uint64_t> error_id;  // for failures: the id the error is answered to
};

TEST(ParseMessage, AcceptsCallsAndRefusesEverythingElseWithoutThrowing) {
  // The call object and its args object take two levels, so this many brackets brings the whole
  // message to exactly kMaxMessageDepth.
  const std::string deep_ok = std::string(kMaxMessageDepth - 2, '[') + std::string(kMaxMessageDepth - 2, ']');
  // The failing rows also pin how an id is recovered from text that does not parse. In "id after
  // other members" the 3 nested in args and the 4 inside a string must both be passed over to find
  // the top-level 14.
  const std::vector<ParseCase> cases = {
      {"plain call", R"({"id":1,"cmd":"read_file","args":{"path":"/x"}})", true, {}},
      {"args omitted", R"({"id":2,"cmd":"title"})", true, {}},
      {"args null", R"({"id":3,"cmd":"title","args":null})", true, {}},
      {"integral float id", R"({"id":4.0,"cmd":"title"})", true, {}},
      {"nesting exactly at the limit", R"({"id":5,"cmd":"c","args":{"a":)" + deep_ok + "}}", true, {}},
      {"empty text", "", false, {}},
      {"not JSON", "hello", false, {}},
      // Refused messages whose id can still be read are answered, so no call waits for ever.
      {"truncated", R"({"id":1,"cmd":"x")", false, 1},
      {"lone surrogate escape", R"({"id":13,"cmd":"x","args":{"v":"\ud800"}})", false, 13},
      {"id after other members", R"({"cmd":"x","args":{"id":3,"s":"\"id\":4"},"id":14,)", false, 14},
      {"id only inside args", R"({"cmd":"x","args":{"id":3}, )", false, {}},
      {"array", "[1,2]", false, {}},
      {"number", "42", false, {}},
      {"no id", R"({"cmd":"x"})", false, {}},
      {"negative id", R"({"id":-1,"cmd":"x"})", false, {}},
      {"fractional id", R"({"id":1.5,"cmd":"x"})", false, {}},
      {"id too large for the page", R"({"id":1e300,"cmd":"x"})", false, {}},
      {"id as text", R"({"id":"1","cmd":"x"})", false, {}},
      {"missing cmd", R"({"id":7})", false, 7},
      {"empty cmd", R"({"id":8,"cmd":""})", false, 8},
      {"cmd not text", R"({"id":9,"cmd":5})", false, 9},
      {"args not an object", R"({"id":10,"cmd":"x","args":[1]})", false, 10},
      {"invalid UTF-8", std::string("{\"id\":11,\"cmd\":\"\xff\xfe\"}"), false, 11},
      {"nested far too deep", std::string(200000, '['), false, {}},
      {"deep inside a valid call", R"({"id":12,"cmd":"x","args":{"a":)" + std::string(5000, '[') +
                                       std::string(5000, ']') + "}}",
       false, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parse_message(c.text);
    if (c.ok) {
      // The streamed text is evaluated only when the assertion fails, so std::get<MessageError>
      // does not throw on a good result.
      ASSERT_TRUE(std::holds_alternative<BridgeMessage>(result)) << std::get<MessageError>(result).text;
      // Omitted and null args must also arrive as an object, so handlers need not test for them.
      EXPECT_TRUE(std::get<BridgeMessage>(result).args.is_object());
    } else {
      ASSERT_TRUE(std::holds_alternative<MessageError>(result));
      EXPECT_EQ(std::get<MessageError>(result).id, c.error_id);
    }
  }
}

TEST(ParseMessage, BracketsInsideStringsDoNotCountAsNesting) {
  // Ten thousand opening brackets in a string value leave the real depth at two, so a depth check
  // that counts characters without tracking quotes would refuse this call.
  std::string text = R"({"id":1,"cmd":"x","args":{"s":")" + std::string(10000, '[') + R"("}})";
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(parse_message(text)));
}

TEST(ParseMessage, TakesLargePayloads) {
  std::string big(20 * 1024 * 1024, 'a');
  auto result = parse_message(json{{"id", 1}, {"cmd", "write_file"}, {"args", {{"contents", big}}}}.dump());
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(result));
  // get_ref reads the string in place, which avoids another copy of 20 MiB.
  EXPECT_EQ(std::get<BridgeMessage>(result).args["contents"].get_ref<const std::string&>().size(), big.size());
}

// A plugin whose commands answer as the test tells them to.
class ScriptedPlugin : public Plugin {
 public:
  explicit ScriptedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(PluginCall call) override {
    // Recorded before any branch, so an empty list proves that a refused call never reached the
    // plugin.
    seen.emplace_back(call.command);
    last_args = call.args;
    if (call.command == "echo") {
      call.responder->resolve_json(call.args.dump());
      return true;
    }
    if (call.command == "bytes") {
      call.responder->resolve_bytes({1, 2, 3});
      return true;
    }
    if (call.command == "throw") throw std::runtime_error("boom");
    // Three answers to one call, of which only the first, "1", may reach the sink.
    if (call.command == "twice") {
      call.responder->resolve_json("1");
      call.responder->reject("late");
      call.responder->resolve_json("2");
      return true;
    }
    if (call.command == "drop") return true;  // forgets the call without answering
    if (call.command == "keep") {
      // Holding the responder keeps the call open after handle returns, so a test can answer or
      // release it later, from a thread of its choice.
      kept = call.responder;
      return true;
    }
    // False says the command is unknown here, which the dispatcher turns into a "not found" error.
    return false;
  }
  std::string name_;
  std::vector<std::string> seen;
  json last_args;
  ResponderPtr kept;
};

// The dispatcher is declared last and so destroyed first, while the sink, the lists and the queue
// its callbacks use still exist. The callbacks capture this, so a Harness has to stay where it was
// built.
struct Harness {
  RecordingSink sink;
  std::vector<std::string> checked;
  std::vector<std::string> host_calls;
  std::mutex queue_mutex;
  std::vector<std::function<void()>> queue;  // posted to the "main thread"
  // Borrowed from the dispatcher, which owns the plugin, so it dangles once the dispatcher is
  // reset.
  ScriptedPlugin* plugin = nullptr;
  std::unique_ptr<Dispatcher> dispatcher;

  Harness() {
    dispatcher = std::make_unique<Dispatcher>(
        sink,
        [this](std::string_view key, std::string_view label, bool local) -> std::optional<std::string> {
          checked.emplace_back(key);
          // Any one reason is enough to refuse: the forbidden key, a label other than "main", or a
          // call that is not local.
          if (key == "plugin:test|forbidden" || label != "main" || !local)
            return "Command " + std::string(key) + " not allowed by ACL";
          return std::nullopt;
        },
        [this](const CommandCall& call) -> std::optional<CommandAnswer> {
          host_calls.emplace_back(call.name);
          // args is null for a bytes payload, so this must come before anything that would read
          // it.
          if (!call.args) return CommandAnswer{false, "no argument object for " + std::string(call.name)};
          if (call.name == "path_exists") return CommandAnswer{true, "true"};
          if (call.name == "read_file") return CommandAnswer{false, "No such file or directory (os error 2)"};
          if (call.name == "explode") throw std::runtime_error("host failure");
          return std::nullopt;
        },
        [this](std::function<void()> fn) {
          // Workers post here while the test thread may be draining the queue.
          std::lock_guard lock(queue_mutex);
          queue.push_back(std::move(fn));
        });
    auto p = std::make_unique<ScriptedPlugin>("test");
    plugin = p.get();
    dispatcher->add_plugin(std::move(p));
  }

  void send(uint64_t id, const std::string& cmd, json args = json::object(), std::string_view label = "main") {
    dispatcher->handle_message(json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump(), label, true);
  }
  void run_posted() {
    // The queue is swapped out under the lock and run without it, so a function that posts again
    // does not deadlock. Its new work waits for the next run_posted.
    std::vector<std::function<void()>> q;
    {
      std::lock_guard lock(queue_mutex);
      q.swap(queue);
    }
    for (auto& f : q) f();
  }
};

TEST(Dispatcher, RoutesHostAndPluginCallsAndAnswersWithTheRightTexts) {
  struct Case {
    std::string cmd;
    std::string kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"path_exists", "json", "true"},
      {"read_file", "error", "No such file or directory (os error 2)"},
      {"not_a_command", "error", "Command not_a_command not found"},
      {"explode", "error", "Command explode failed: host failure"},
      {"plugin:test|echo", "json", R"({"x":1})"},
      {"plugin:test|forbidden", "error", "Command plugin:test|forbidden not allowed by ACL"},
      {"plugin:test|unknown", "error", "Command plugin:test|unknown not found"},
      {"plugin:nobody|thing", "error", "Command plugin:nobody|thing not found"},
      {"plugin:test", "error", "Command plugin:test not found"},
      {"plugin:test|throw", "error", "Command plugin:test|throw failed: boom"},
  };
  Harness h;
  uint64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    // Cleared for each case, so the size check below proves exactly one reply per call.
    h.sink.replies.clear();
    h.send(++id, c.cmd, json{{"x", 1}});
    ASSERT_EQ(h.sink.replies.size(), 1u);
    EXPECT_EQ(h.sink.replies[0].id, id);
    EXPECT_EQ(h.sink.replies[0].kind, c.kind);
    EXPECT_EQ(h.sink.replies[0].text, c.text);
  }
}

TEST(Dispatcher, ChecksOnlyPluginCallsAndRunsNothingThatIsRefused) {
  Harness h;
  h.send(1, "path_exists");
  h.send(2, "plugin:test|forbidden");
  h.send(3, "plugin:test|echo", json::object(), "other");
  // path_exists is missing because host commands skip the check. The echo call is checked and then
  // refused for its label, "other".
  EXPECT_EQ(h.checked, (std::vector<std::string>{"plugin:test|forbidden", "plugin:test|echo"}));
  EXPECT_TRUE(h.plugin->seen.empty());
  EXPECT_EQ(h.host_calls, (std::vector<std::string>{"path_exists"}));
  EXPECT_EQ(h.sink.replies[2].text, "Command plugin:test|echo not allowed by ACL");
}

TEST(Dispatcher, AnswersBadMessagesWithAnIdAndIgnoresTheRest) {
  Harness h;
  // No id can be read from this text, so it must leave no reply. The single reply counted below
  // belongs to id 5.
  h.dispatcher->handle_message("garbage", "main", true);
  h.dispatcher->handle_message(R"({"id":5,"cmd":"x","args":"text"})", "main", true);
  ASSERT_EQ(h.sink.replies.size(), 1u);
  EXPECT_EQ(h.sink.replies[0].id, 5u);
  EXPECT_EQ(h.sink.replies[0].kind, "error");
  EXPECT_TRUE(h.host_calls.empty());
}

TEST(Dispatcher, ARawBytesCallIsAnsweredAsTheCommandWould) {
  Harness h;
  h.dispatcher->handle_message(R"({"id":1,"cmd":"read_file","bytesPayload":true})", "main", true);
  h.dispatcher->handle_message(R"({"id":2,"cmd":"plugin:test|echo","bytesPayload":true})", "main", true);
  ASSERT_EQ(h.sink.replies.size(), 2u);
  // The host command sees no argument object, which its own argument check answers.
  EXPECT_EQ(h.sink.replies[0].text, "no argument object for read_file");
  EXPECT_EQ(h.sink.replies[1].text, "invalid args for command plugin:test|echo: the IPC call used a bytes payload");
  EXPECT_TRUE(h.plugin->seen.empty());
}

TEST(Dispatcher, TakesOnlyTheFirstAnswerOfACall) {
  Harness h;
  // Later answers are dropped silently, neither replacing the first nor adding a reply.
  h.send(1, "plugin:test|twice");
  ASSERT_EQ(h.sink.replies.size(), 1u);
  EXPECT_EQ(h.sink.replies[0].text, "1");
}

TEST(Dispatcher, ACallDroppedWithoutAnAnswerFailsInsteadOfHanging) {
  Harness h;
  h.send(4, "plugin:test|drop");
  ASSERT_EQ(h.sink.replies.size(), 1u);
  EXPECT_EQ(h.sink.replies[0].id, 4u);
  EXPECT_EQ(h.sink.replies[0].kind, "error");
  EXPECT_EQ(h.sink.replies[0].text, "Command plugin:test|drop ended without an answer");

  h.send(5, "plugin:test|keep");
  // Moved out, not copied, so the plugin keeps no reference and the reset on the worker really
  // ends the call.
  auto kept = std::move(h.plugin->kept);
  std::thread worker([k = std::move(kept)]() mutable { k.reset(); });  // last owner ends on a worker
  worker.join();
  // The failure raised by the release is only queued so far, because it happened off the main
  // thread.
  EXPECT_EQ(h.sink.replies.size(), 1u);
  h.run_posted();
  ASSERT_EQ(h.sink.replies.size(), 2u);
  EXPECT_EQ(h.sink.replies[1].id, 5u);
  EXPECT_EQ(h.sink.replies[1].kind, "error");
}

TEST(Dispatcher, MarshalsAnswersFromOtherThreadsToTheMainThread) {
  Harness h;
  h.send(1, "plugin:test|keep");
  h.send(2, "plugin:test|bytes");  // answered on the main thread: delivered at once
  ASSERT_EQ(h.sink.replies.size(), 1u);
  // Call 2 is answered first although it was sent second: replies follow the order of answers, not
  // of calls.
  EXPECT_EQ(h.sink.replies[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
  auto kept = h.plugin->kept;
  std::thread worker([kept] { kept->resolve_json("\"done\""); });
  worker.join();
  EXPECT_EQ(h.sink.replies.size(), 1u) << "an answer from a worker must wait for the main thread";
  h.run_posted();
  ASSERT_EQ(h.sink.replies.size(), 2u);
  EXPECT_EQ(h.sink.replies[1].id, 1u);
  EXPECT_EQ(h.sink.replies[1].text, "\"done\"");
}

TEST(Dispatcher, DropsAnswersOwedToAReplacedPageOrAfterShutdown) {
  Harness h;
  h.send(1, "plugin:test|keep");
  auto first = h.plugin->kept;
  h.dispatcher->page_reset();
  // Answered on the main thread, where delivery would be immediate, so an empty sink here needs no
  // run_posted to be conclusive.
  first->resolve_json("1");
  EXPECT_TRUE(h.sink.replies.empty()) << "the new page may reuse id 1";

  h.send(1, "plugin:test|keep");
  auto second = h.plugin->kept;
  // Must precede the dispatcher's reset, which destroys the plugin. From here the test's own copy
  // keeps the responder alive beyond the dispatcher.
  h.plugin->kept.reset();
  h.dispatcher.reset();
  std::thread worker([second] { second->resolve_json("2"); });
  worker.join();
  h.run_posted();  // must not touch the gone dispatcher's sink
  EXPECT_TRUE(h.sink.replies.empty());
}

TEST(Dispatcher, InitialisesPluginsInRegistrationOrder) {
  RecordingSink sink;
  // The callbacks can be null because this test sends no message that would call them.
  Dispatcher d(sink, nullptr, nullptr, nullptr);
  std::vector<std::string> order;
  struct Recording : Plugin {
    Recording(std::string n, std::vector<std::string>& o) : n_(std::move(n)), o_(o) {}
    std::string_view name() const override { return n_; }
    void init(const PluginEnv&) override { o_.push_back(n_); }
    bool handle(PluginCall) override { return false; }
    std::string n_;
    std::vector<std::string>& o_;
  };
  // The names are deliberately not in alphabetical order, so storing plugins sorted by name would
  // fail the comparison.
  for (const char* n : {"shell", "fs", "http", "dialog"}) d.add_plugin(std::make_unique<Recording>(n, order));
  d.init_plugins(PluginEnv{});
  EXPECT_EQ(order, (std::vector<std::string>{"shell", "fs", "http", "dialog"}));
}

}  // namespace
