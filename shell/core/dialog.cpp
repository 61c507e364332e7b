/*
 * Turns the page's dialog commands into requests for a DialogBackend and the backend's callback
 * into the page's JSON answer. DialogPlugin reads its arguments through small helpers that fall
 * back to empty values, and takes its backend from init(), which has to run before handle() can
 * show anything. PresetDialogs is a backend that answers from a list, with next() as the shared
 * step that consumes and logs an answer. The remaining functions choose a folder, a file name and
 * a free path for a download.
 */
#include "shell/core/dialog.h"

#include <fstream>
#include <sstream>

namespace kvx::shell {

namespace {

// A missing key or a value of another type reads as "", so callers need no error path. find() on a
// JSON value that is not an object gives end().
std::string text_arg(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_arg(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// Entries that are not objects are dropped, but a filter without usable extensions is kept with an
// empty list.
std::vector<FileFilter> filters_arg(const nlohmann::json& obj) {
  std::vector<FileFilter> out;
  auto it = obj.find("filters");
  if (it == obj.end() || !it->is_array()) return out;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    FileFilter filter{text_arg(f, "name"), {}};
    auto ext = f.find("extensions");
    if (ext != f.end() && ext->is_array())
      for (const auto& e : *ext)
        if (e.is_string() && !e.get_ref<const std::string&>().empty()) filter.extensions.push_back(e.get<std::string>());
    out.push_back(std::move(filter));
  }
  return out;
}

// The result refers into `args` or to the static empty object, so it must not outlive `args`.
const nlohmann::json& options_of(const nlohmann::json& args) {
  static const nlohmann::json kEmpty = nlohmann::json::object();
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : kEmpty;
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  void init(const PluginEnv& env) override { backend_ = env.dialogs; }

  bool handle(PluginCall call) override {
    auto cmd = call.command;
    // Unknown commands are declined before the backend check, so false means "not handled here"
    // and a known command still gets an answer when there is no backend.
    if (cmd != "open" && cmd != "save" && cmd != "ask" && cmd != "confirm" && cmd != "message") return false;
    if (!backend_) {
      call.responder->reject("dialogs are not available");
      return true;
    }
    // The callbacks hold their own copy of the responder because a backend may call them after
    // handle() has returned.
    auto responder = call.responder;
    if (cmd == "open") {
      const auto& o = options_of(call.args);
      OpenRequest req{text_arg(o, "title"), bool_arg(o, "multiple"), bool_arg(o, "directory"),
                      text_arg(o, "defaultPath"), filters_arg(o)};
      bool multiple = req.multiple;
      backend_->open(req, [responder, multiple](std::optional<std::vector<std::string>> paths) {
        // The page sees null for a cancelled dialog. An empty list counts as cancelled too, which
        // keeps front() valid below.
        if (!paths || paths->empty()) return responder->resolve_json("null");
        nlohmann::json v = multiple ? nlohmann::json(*paths) : nlohmann::json(paths->front());
        // A path may hold bytes that are not UTF-8. The replace handler writes U+FFFD for them,
        // where the default one would throw.
        responder->resolve_json(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      });
      return true;
    }
    if (cmd == "save") {
      const auto& o = options_of(call.args);
      SaveRequest req{text_arg(o, "title"), text_arg(o, "defaultPath"), filters_arg(o)};
      backend_->save(req, [responder](std::optional<SaveAnswer> answer) {
        if (!answer) return responder->resolve_json("null");
        responder->resolve_json(
            nlohmann::json(answer->path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      });
      return true;
    }
    MessageRequest req;
    req.message = text_arg(call.args, "message");
    req.title = text_arg(call.args, "title");
    std::string kind = text_arg(call.args, "kind");
    // Any other kind, or none, leaves the request's default "info" in place.
    if (kind == "warning" || kind == "error") req.kind = kind;
    req.ok_label = text_arg(call.args, "okLabel");
    req.cancel_label = text_arg(call.args, "cancelLabel");
    req.with_cancel = cmd != "message";
    if (req.with_cancel) {
      if (req.ok_label.empty()) req.ok_label = cmd == "ask" ? "Yes" : "Ok";
      if (req.cancel_label.empty()) req.cancel_label = cmd == "ask" ? "No" : "Cancel";
    } else if (req.ok_label.empty()) {
      req.ok_label = "Ok";
    }
    bool is_message = cmd == "message";
    backend_->message(req, [responder, is_message](bool ok) {
      responder->resolve_json(is_message ? "null" : (ok ? "true" : "false"));
    });
    return true;
  }

 private:
  // Not owned; null until init() supplies it.
  DialogBackend* backend_ = nullptr;
};

nlohmann::json filters_json(const std::vector<FileFilter>& filters) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return out;
}

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

// The parentheses matter: with braces the JSON library may wrap the list in another array. A value
// that is not a list becomes an empty one, which cancels every dialog.
PresetDialogs::PresetDialogs(nlohmann::json answers, std::filesystem::path log_path)
    : answers_(answers.is_array() ? std::move(answers) : nlohmann::json::array()), log_path_(std::move(log_path)) {}

std::optional<nlohmann::json> PresetDialogs::load_answers(std::string_view spec, std::string* error) {
  std::string text(spec);
  // The first non-blank character decides: `["/tmp/a"]` is parsed as it stands, while
  // `answers.json` is opened as a file.
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || text[first] != '[') {
    std::ifstream in{std::filesystem::path(text)};
    if (!in) {
      if (error) *error = "cannot read dialog answers from " + text;
      return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  // With exceptions turned off, malformed text comes back as a discarded value and shares the
  // error below.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) {
    if (error) *error = "dialog answers must be a JSON list";
    return std::nullopt;
  }
  return doc;
}

nlohmann::json PresetDialogs::next(const nlohmann::json& shown) {
  std::lock_guard lock(mutex_);
  nlohmann::json answer = used_ < answers_.size() ? answers_[used_] : nlohmann::json();
  // Past the end the answer is null, just like a preset cancel, so the log line marks the
  // difference. With two answers, the third call finds used_ at 2 and is logged as exhausted.
  bool exhausted = used_ >= answers_.size();
  ++used_;
  if (!log_path_.empty()) {
    nlohmann::json line = shown;
    line["answer"] = answer;
    if (exhausted) line["exhausted"] = true;
    std::ofstream out(log_path_, std::ios::app);
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return answer;
}

void PresetDialogs::open(const OpenRequest& req, std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto a = next({{"dialog", "open"}, {"title", req.title}, {"multiple", req.multiple}, {"directory", req.directory},
                 {"defaultPath", req.default_path}, {"filters", filters_json(req.filters)}});
  // `done` runs before open() returns, so the page's call is resolved while the plugin is still
  // inside handle(). A list without any text entry falls through to a cancel.
  if (a.is_string()) return done(std::vector<std::string>{a.get<std::string>()});
  if (a.is_array()) {
    std::vector<std::string> paths;
    for (const auto& p : a)
      if (p.is_string()) paths.push_back(p.get<std::string>());
    if (!paths.empty()) return done(paths);
  }
  done(std::nullopt);
}

void PresetDialogs::save(const SaveRequest& req, std::function<void(std::optional<SaveAnswer>)> done) {
  auto a = next({{"dialog", "save"}, {"title", req.title}, {"defaultPath", req.default_path},
                 {"filters", filters_json(req.filters)}});
  // The flag stays false because nobody was asked about replacing a file.
  if (a.is_string()) return done(SaveAnswer{a.get<std::string>(), false});
  done(std::nullopt);
}

void PresetDialogs::message(const MessageRequest& req, std::function<void(bool ok)> done) {
  auto a = next({{"dialog", req.with_cancel ? "ask" : "message"}, {"title", req.title}, {"message", req.message},
                 {"kind", req.kind}});
  done(a.is_boolean() ? a.get<bool>() : false);
}

// Both separators count, whatever the platform: `a/b\c.txt` gives `c.txt`, and a name ending in a
// separator leaves nothing and becomes "download".
std::string safe_base_name(std::string_view suggested) {
  size_t cut = suggested.find_last_of("/\\");
  std::string_view base = cut == std::string_view::npos ? suggested : suggested.substr(cut + 1);
  std::string out;
  for (unsigned char c : base)
    if (c >= 0x20 && c != 0x7f) out.push_back(static_cast<char>(c));
  size_t start = out.find_first_not_of(". ");
  out = start == std::string::npos ? std::string() : out.substr(start);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.size() > 200) {
    // out[n] is the first byte cut off. If a three-byte character starts at 199, out[200] is a
    // continuation byte, so n steps back to 199 and the whole character goes.
    size_t n = 200;
    // Do not cut a UTF-8 sequence in half.
    while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    out.resize(n);
  }
  return out.empty() ? "download" : out;
}

std::filesystem::path download_folder(const char* xdg_download, const std::filesystem::path& home) {
  if (xdg_download && *xdg_download) {
    std::filesystem::path dir(xdg_download);
    std::error_code ec;
    // equivalent() compares the real folders, so a link to the home folder counts as home. It
    // reports an error when it cannot examine them, and then the paths are compared as text.
    bool is_home = std::filesystem::equivalent(dir, home, ec);
    if (ec) {
      auto norm = [](std::filesystem::path p) {
        p = p.lexically_normal();
        // Drops a trailing slash, so `/home/u/` equals `/home/u`; the root itself is kept.
        return p.has_filename() || p == p.root_path() ? p : p.parent_path();
      };
      is_home = norm(dir) == norm(home);
    }
    // A relative folder is ignored, since it would depend on the working directory.
    if (!is_home && dir.is_absolute()) return dir;
  }
  return home / "Downloads";
}

std::filesystem::path unique_destination(const std::filesystem::path& wanted,
                                         const std::function<bool(const std::filesystem::path&)>& exists) {
  if (!exists(wanted)) return wanted;
  // Only the last extension is split off: `a.tar.gz` becomes `a.tar (1).gz`. The loop ends once
  // `exists` returns false.
  std::string stem = wanted.stem().string(), ext = wanted.extension().string();
  for (unsigned n = 1;; ++n) {
    auto candidate = wanted.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace kvx::shell
