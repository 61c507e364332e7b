/*
 * Parses the messages of a page, routes each call to a plugin or to the host handler, and carries
 * the answer back to the reply sink. handle_message calls parse_message, then dispatch gives the
 * call a BridgeResponder, which may outlive it on a worker thread. The dispatcher and its
 * responders share one Shared block, where delivery looks up the sink and the current page
 * generation; an answer that comes after page_reset or after the dispatcher's end is dropped.
 * Construct the dispatcher on the main thread, because the constructing thread is recorded as
 * such.
 */
#include "shell/core/bridge.h"

#include <cstdio>
#include <exception>

namespace kvx::shell {

namespace {

// Nesting depth of a JSON text, counting brackets outside strings. Stops early past `limit`.
size_t nesting_depth(std::string_view text, size_t limit) {
  // Brackets inside strings do not count: {"a":[1]} has depth 2, but {"a":"["} has depth 1. The
  // result never exceeds limit + 1, which is enough for the caller's comparison.
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[': case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']': case '}':
        // A stray closing bracket must not wrap the unsigned counter; the parser rejects such text
        // later.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

// 9007199254740991, the largest id up to which a double holds each whole number exactly.
constexpr uint64_t kMaxSafeInteger = (uint64_t{1} << 53) - 1;

// The parser may store an id as unsigned, signed or floating point, so 7 and 7.0 both give 7,
// while 7.5 and -1 give nothing.
std::optional<uint64_t> read_id(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    uint64_t id = v.get<uint64_t>();
    if (id <= kMaxSafeInteger) return id;
  } else if (v.is_number_integer()) {
    int64_t id = v.get<int64_t>();
    if (id >= 0) return static_cast<uint64_t>(id);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // The range is tested before the cast, since converting a double that does not fit the integer
    // type is undefined.
    if (d >= 0 && d <= static_cast<double>(kMaxSafeInteger) && d == static_cast<double>(static_cast<uint64_t>(d)))
      return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The id of a message that cannot be parsed as a whole (not JSON, too deep, too large), read from
// its first top-level "id" member written as plain digits, so that the call can still be answered.
std::optional<uint64_t> sniff_id(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i == text.size() || text[i] != '{') return std::nullopt;
  size_t depth = 0;
  // True where a string at depth 1 would be a member name. In {"a":{"id":7},"id":5} the first id
  // is at depth 2 and is passed over; the comma after the inner object sets the flag again, and 5
  // is returned.
  bool expect_key = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t start = i + 1;
      size_t j = start;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      // A backslash skips two characters, so an escaped quote does not end the string. That step
      // can jump past the end of the text, hence >= and not ==.
      if (j >= text.size()) return std::nullopt;
      const bool is_id_key = depth == 1 && expect_key && text.substr(start, j - start) == "id";
      i = j;
      if (!is_id_key) continue;
      size_t k = j + 1;
      while (k < text.size() && is_space(text[k])) ++k;
      if (k == text.size() || text[k] != ':') return std::nullopt;
      ++k;
      while (k < text.size() && is_space(text[k])) ++k;
      uint64_t id = 0;
      size_t digits = 0;
      // Seventeen digits always fit in 64 bits, so the sum cannot overflow, and the largest
      // accepted id has only sixteen. A longer number is refused by the limit below or by the
      // digit that follows.
      while (k < text.size() && text[k] >= '0' && text[k] <= '9' && digits < 17) {
        id = id * 10 + static_cast<uint64_t>(text[k] - '0');
        ++k;
        ++digits;
      }
      if (digits == 0 || id > kMaxSafeInteger) return std::nullopt;
      // Refuses 12.5 and 1e3, whose leading digits alone would name a different call.
      if (k < text.size() && !is_space(text[k]) && text[k] != ',' && text[k] != '}') return std::nullopt;
      return id;
    }
    switch (c) {
      case '{': case '[':
        ++depth;
        expect_key = depth == 1;
        break;
      case '}': case ']':
        if (depth == 0) return std::nullopt;
        --depth;
        break;
      case ',':
        expect_key = depth == 1;
        break;
      case ':':
        expect_key = false;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::variant<BridgeMessage, MessageError> parse_message(std::string_view text) {
  // Refused messages are still answered when their id can be read, so that no call waits for ever.
  if (text.size() > kMaxMessageBytes) return MessageError{sniff_id(text), "message too large"};
  // Size and depth are checked on the raw text, so the parser only runs on text within both
  // limits.
  if (nesting_depth(text, kMaxMessageDepth) > kMaxMessageDepth)
    return MessageError{sniff_id(text), "message nested too deeply"};
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return MessageError{sniff_id(text), "message is not valid JSON"};
  if (!doc.is_object()) return MessageError{std::nullopt, "message is not an object"};
  auto id_it = doc.find("id");
  if (id_it == doc.end()) return MessageError{std::nullopt, "message has no id"};
  auto id = read_id(*id_it);
  if (!id) return MessageError{std::nullopt, "message id is not a non-negative integer"};
  auto cmd_it = doc.find("cmd");
  // The id is known from here on, so these errors carry it and reach the waiting call.
  if (cmd_it == doc.end() || !cmd_it->is_string() || cmd_it->get_ref<const std::string&>().empty())
    return MessageError{id, "invalid call: the command name must be a non-empty text"};
  BridgeMessage msg;
  msg.id = *id;
  msg.cmd = cmd_it->get<std::string>();
  // A call made with raw bytes in place of its argument object: the bytes themselves are not sent.
  if (auto bytes_it = doc.find("bytesPayload"); bytes_it != doc.end() && bytes_it->is_boolean() && bytes_it->get<bool>()) {
    // Returns before "args" is looked at, so such a message never carries both.
    msg.bytes_payload = true;
    return msg;
  }
  auto args_it = doc.find("args");
  if (args_it != doc.end() && !args_it->is_null()) {
    if (!args_it->is_object()) return MessageError{id, "invalid args for command " + msg.cmd + ": expected an object"};
    msg.args = std::move(*args_it);
  }
  return msg;
}

// State shared by the dispatcher and every responder it handed out; outlives the dispatcher when a
// worker still holds a responder.
struct Dispatcher::Shared {
  ReplySink* sink = nullptr;  // null once the dispatcher is gone
  PostToMain post_to_main;
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<uint64_t> generation{0};
};

namespace {

class BridgeResponder final : public Responder {
 public:
  BridgeResponder(std::shared_ptr<Dispatcher::Shared> shared, uint64_t id, uint64_t generation, std::string name)
      : shared_(std::move(shared)), id_(id), generation_(generation), name_(std::move(name)) {}

  // A call its handler dropped must not leave the page waiting for ever.
  ~BridgeResponder() override {
    // Works during destruction because the delivery closure holds copies and the shared block,
    // never a pointer to this responder.
    if (!answered_.load()) reject("Command " + name_ + " ended without an answer");
  }

  void resolve_json(std::string json_text) override {
    answer([t = std::move(json_text)](ReplySink& s, uint64_t id) { s.reply_json(id, t); });
  }
  void resolve_bytes(std::vector<uint8_t> bytes) override {
    answer([b = std::move(bytes)](ReplySink& s, uint64_t id) mutable { s.reply_bytes(id, std::move(b)); });
  }
  void reject(std::string text) override {
    answer([t = std::move(text)](ReplySink& s, uint64_t id) { s.reply_error(id, t); });
  }

 private:
  template <class F>
  void answer(F&& deliver) {
    // The first answer wins, even between threads; later ones, the destructor's included, are
    // ignored.
    if (answered_.exchange(true)) return;
    auto shared = shared_;
    auto run = [shared, id = id_, gen = generation_, deliver = std::forward<F>(deliver)]() mutable {
      // Checked at delivery and not when the answer is posted, because the page may be reset or
      // the dispatcher destroyed in between.
      if (!shared->sink || shared->generation.load() != gen) return;
      try {
        deliver(*shared->sink, id);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "korvanex: failed to deliver an answer: %s\n", e.what());
      }
    };
    // The constructing thread delivers at once; a worker hands the closure over, so that the sink
    // is used on the main thread.
    if (std::this_thread::get_id() == shared->main_thread || !shared->post_to_main) {
      run();
    } else {
      shared->post_to_main(std::function<void()>(std::move(run)));
    }
  }

  std::shared_ptr<Dispatcher::Shared> shared_;
  uint64_t id_;
  uint64_t generation_;
  std::string name_;
  std::atomic<bool> answered_{false};
};

}  // namespace

Dispatcher::Dispatcher(ReplySink& sink, CommandCheck check, HostHandler host, PostToMain post_to_main)
    : shared_(std::make_shared<Shared>()), check_(std::move(check)), host_(std::move(host)) {
  shared_->sink = &sink;
  shared_->post_to_main = std::move(post_to_main);
}

// Responders still held elsewhere keep Shared alive and find the null sink.
Dispatcher::~Dispatcher() { shared_->sink = nullptr; }

void Dispatcher::add_plugin(std::unique_ptr<Plugin> plugin) {
  if (plugin) plugins_.push_back(std::move(plugin));
}

void Dispatcher::init_plugins(const PluginEnv& env) {
  for (auto& p : plugins_) p->init(env);
}

Plugin* Dispatcher::find_plugin(std::string_view name) const {
  for (auto& p : plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

std::vector<std::string> Dispatcher::plugin_names() const {
  std::vector<std::string> names;
  for (auto& p : plugins_) names.emplace_back(p->name());
  return names;
}

// Calls made before the reset keep the old number, so their late answers cannot reach a call of
// the new page that has the same id.
void Dispatcher::page_reset() { shared_->generation.fetch_add(1); }

uint64_t Dispatcher::generation() const { return shared_->generation.load(); }

void Dispatcher::handle_message(std::string_view text, std::string_view window_label, bool local_origin) {
  auto parsed = parse_message(text);
  if (auto* err = std::get_if<MessageError>(&parsed)) {
    if (err->id) {
      shared_->sink->reply_error(*err->id, err->text);
    } else {
      std::fprintf(stderr, "korvanex: ignored a page message: %s\n", err->text.c_str());
    }
    return;
  }
  dispatch(std::get<BridgeMessage>(parsed), window_label, local_origin);
}

void Dispatcher::dispatch(const BridgeMessage& msg, std::string_view window_label, bool local_origin) {
  // Created before any check, so that each way out of this function, exceptions included, can
  // answer the call.
  auto responder = std::make_shared<BridgeResponder>(shared_, msg.id, shared_->generation.load(), msg.cmd);
  const std::string& name = msg.cmd;
  try {
    if (name.starts_with("plugin:")) {
      if (check_) {
        // The check runs before the plugin lookup, so a refused call gets the refusal text even if
        // no such plugin exists.
        if (auto refused = check_(name, window_label, local_origin)) {
          responder->reject(*refused);
          return;
        }
      }
      auto bar = name.find('|');
      // For plugin:fs|read the bar is at 9: the two characters from 7 give fs, and the rest after
      // the bar gives read. A name without a bar counts as not found.
      Plugin* plugin = bar == std::string::npos ? nullptr : find_plugin(std::string_view(name).substr(7, bar - 7));
      if (!plugin) {
        responder->reject(command_not_found(name));
        return;
      }
      if (msg.bytes_payload) {
        responder->reject("invalid args for command " + name + ": the IPC call used a bytes payload");
        return;
      }
      PluginCall call{std::string_view(name).substr(bar + 1), msg.args, window_label, responder};
      // False means the plugin does not know the command. A plugin that answers later has to keep
      // the responder, or its destructor rejects the call.
      if (!plugin->handle(call)) responder->reject(command_not_found(name));
      return;
    }
    std::optional<CommandAnswer> answer;
    // Null arguments tell the host handler that the call carried raw bytes.
    if (host_) answer = host_(CommandCall{name, msg.bytes_payload ? nullptr : &msg.args});
    if (!answer) {
      responder->reject(command_not_found(name));
    } else if (answer->ok) {
      responder->resolve_json(std::move(answer->text));
    } else {
      responder->reject(std::move(answer->text));
    }
  } catch (const std::exception& e) {
    // Has no effect if the handler had already answered before it threw.
    responder->reject(std::string("Command ") + name + " failed: " + e.what());
  } catch (...) {
    responder->reject(std::string("Command ") + name + " failed");
  }
}

}  // namespace kvx::shell
