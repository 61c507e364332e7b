// The GTK3 + WebKitGTK backend: the main window and its web view, the two schemes (the page's
// assets and raw-byte answers), the bridge's message channel, navigation policy, downloads,
// native dialogs and WebDriver automation.

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#ifdef KVX_TEST_HOOKS
#include <glib-unix.h>
#include <csignal>
#endif

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/context/app_context.h"
#include "host/context/asset_prefetch.h"
#include "host/context/asset_serving.h"
#include "shell/core/bridge.h"
#include "shell/core/dialog.h"
#include "shell/core/engine_env.h"
#include "shell/core/events.h"
#include "shell/core/shell.h"
#include "shell/core/start_trace.h"
#include "shell/core/window.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/shared_bytes_pool.h"

namespace kvx::shell {

namespace {

constexpr const char kAssetScheme[] = "korvanex";
constexpr const char kIpcScheme[] = "kvx-ipc";
constexpr const char kPageOrigin[] = "korvanex://localhost";
constexpr const char kMessageChannel[] = "kvx";
// Raised for every download the page starts: {url, success, path | error}.
constexpr const char kDownloadFinishedEvent[] = "kvx://download-finished";
// Raw-byte answers up to this size ride inside the reply as base64, which the page decodes
// natively. A scheme fetch hands the page its bytes in 8 KiB pieces, one message each, and costs
// several times more per byte; past a few MiB the reply's script grows costly to parse instead.
// Larger answers are fetched once through a one-time token.
constexpr size_t kInlineBytesMax = size_t{4} << 20;
// Answers from this size on go through shared memory to our web-process extension, which hands
// them to the page as an ArrayBuffer without a copy; smaller ones cost less inline.
constexpr size_t kSharedBytesMin = size_t{16} << 10;

// The folder of the web-process extension: `webext` beside the executable, when it is there.
std::optional<std::filesystem::path> web_extension_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  auto dir = exe.parent_path() / "webext";
  if (!std::filesystem::exists(dir / "libkvx_webext.so", ec)) return std::nullopt;
  return dir;
}

// A sealed shared-memory file holding `bytes`, or -1.
int shared_bytes_fd(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("kvx-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  // The web process maps it privately; sealed, nobody can change or shrink it under the mapping.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

void post_to_main(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string random_token() {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  return buf;
}

// The page is ours when it was served by our scheme at our one host.
bool is_own_page_uri(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string_view origin(kPageOrigin);
  return u.starts_with(origin) && (u.size() == origin.size() || u[origin.size()] == '/');
}

std::string uri_scheme(const char* uri) {
  if (!uri) return {};
  char* s = g_uri_parse_scheme(uri);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// The page's web storage can hold a copy of the stored state, tokens included: the folders are
// the owner's alone (0700) and so are the files inside them (0600). The web view's processes
// create files with the usual rights, so what is there is narrowed at start and again at exit.
void make_private_tree(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    if (ec) break;
    if (std::filesystem::is_directory(status)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    } else if (std::filesystem::is_regular_file(status)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   ec);
    }
    ec.clear();
  }
}

// The web view's network process is this process's child. It writes local storage out as it
// ends, after the context that started it is released, so the narrowing above waits for it to
// end, bounded so that a process that never ends cannot keep the program from exiting.
std::vector<pid_t> network_processes() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    FILE* f = std::fopen((task.path() / "children").c_str(), "r");
    if (!f) continue;
    long pid = 0;
    while (std::fscanf(f, "%ld", &pid) == 1) {
      char comm[32] = {};
      if (FILE* c = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
        if (!std::fgets(comm, sizeof comm, c)) comm[0] = 0;
        std::fclose(c);
      }
      if (std::string_view(comm).starts_with("WebKitNetwork")) pids.push_back(static_cast<pid_t>(pid));
    }
    std::fclose(f);
  }
  return pids;
}

bool child_running(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return false;
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  // "pid (comm) S ppid ...": the state follows the last ')', as comm may hold one.
  const char* close = std::strrchr(buf, ')');
  if (!close || close + 2 >= buf + n) return false;
  char state = 0;
  long ppid = 0;
  if (std::sscanf(close + 2, "%c %ld", &state, &ppid) != 2) return false;
  return state != 'Z' && state != 'X' && ppid == static_cast<long>(getpid());
}

void wait_for_children(const std::vector<pid_t>& pids, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto any_running = [&] { return std::any_of(pids.begin(), pids.end(), child_running); };
  while (any_running() && std::chrono::steady_clock::now() < deadline) {
    // The main loop reaps them (their watches are its sources).
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
}

void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, int status, const char* content_type,
                       const std::vector<std::pair<std::string, std::string>>& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Also as a header, so that the page's fetch() sees the type it was served with.
  soup_message_headers_replace(h, "Content-Type", content_type);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A text as a script value. Text that is not valid UTF-8 has U+FFFD in place of its bad bytes.
JSCValue* script_text(JSCContext* js, std::string_view text) {
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
    g_bytes_unref(bytes);
    return value;
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  JSCValue* value = jsc_value_new_string(js, valid);
  g_free(valid);
  return value;
}

// The way back to one call of the page: the web view's reply object and the script context its
// answer is made in. Only ever one owner; released without an answer, the page gets `undefined`.
class CallReply {
 public:
  CallReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  CallReply(CallReply&& other) noexcept
      : reply_(std::exchange(other.reply_, nullptr)), js_(std::exchange(other.js_, nullptr)) {}
  CallReply& operator=(CallReply&& other) noexcept {
    if (this != &other) {
      release();
      reply_ = std::exchange(other.reply_, nullptr);
      js_ = std::exchange(other.js_, nullptr);
    }
    return *this;
  }
  CallReply(const CallReply&) = delete;
  CallReply& operator=(const CallReply&) = delete;
  ~CallReply() { release(); }

  // Every answer is one text, which the page reads without an object to take apart. A JSON answer
  // is its text alone, the most common; the others begin with a mark no JSON text begins with.
  void answer_json(std::string_view text) { answer(text); }
  void answer_error(std::string_view text) { answer(std::string(kErrorMark) + std::string(text)); }
  void answer_token(std::string_view token) { answer(std::string(kTokenMark) + std::string(token)); }
  void answer_base64(const std::vector<uint8_t>& bytes) {
    std::string text(kBase64Mark);
    const size_t head = text.size();
    text.resize(head + (bytes.size() / 3 + 1) * 4 + 4);
    gint state = 0, save = 0;
    gsize n = g_base64_encode_step(bytes.data(), bytes.size(), FALSE, text.data() + head, &state, &save);
    n += g_base64_encode_close(FALSE, text.data() + head + n, &state, &save);
    text.resize(head + n);
    answer(text);
  }

  static constexpr std::string_view kErrorMark = "err:";
  static constexpr std::string_view kBase64Mark = "b64:";
  static constexpr std::string_view kTokenMark = "tok:";

 private:
  void answer(std::string_view text) {
    if (!reply_) return;
    JSCValue* value = script_text(js_, text);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    release();
  }
  void release() {
    if (reply_) webkit_script_message_reply_unref(reply_);
    if (js_) g_object_unref(js_);
    reply_ = nullptr;
    js_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

class GtkShell final : public ReplySink, public WindowBackend {
 public:
  GtkShell(ShellBuilder builder, AppContext context, ShellOptions options)
      : builder_(std::move(builder)),
        context_(std::move(context)),
        options_(options),
        dispatcher_(*this,
                    [this](std::string_view key, std::string_view label, bool local) {
                      return check_command(context_, key, label, local);
                    },
                    builder_.handler(), post_to_main) {}

  ~GtkShell() override {
    if (byte_files_release_) g_source_remove(byte_files_release_);
  }

  // Shell build: plugins registered and initialised in order; the built-in ones first.
  std::optional<std::string> build() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    auto dir = app_data_dir(context_.config.identifier, xdg, home);
    if (!dir) return std::string("cannot determine the application data folder (HOME is not set)");
    data_dir_ = *dir;
    if (context_.config.windows.empty()) return std::string("the configuration lists no window");
    window_config_ = context_.config.windows.front();
    close_.emplace(*this, events_, *this, window_config_.label);
    dispatcher_.add_plugin(make_event_plugin(events_, *this));
    dispatcher_.add_plugin(make_window_plugin(*this, window_config_.label));
    for (auto& p : builder_.plugins()) dispatcher_.add_plugin(std::move(p));
    dialogs_ = make_dialog_backend();
    PluginEnv env{&context_, data_dir_, post_to_main, dialogs_.get()};
    try {
      dispatcher_.init_plugins(env);
    } catch (const std::exception& e) {
      return std::string("a plugin failed to initialise: ") + e.what();
    }
    start_trace("plugins ready");
    return std::nullopt;
  }

  // Window, web view, schemes and bridge; then the setup hook.
  std::optional<std::string> setup() {
    // The page's first files are decoded while the web view's processes start.
    start_trace("setup");
    prefetch_.emplace(context_);
    std::error_code ec;
    auto web_data = data_dir_ / "webview" / "data";
    auto web_cache = data_dir_ / "webview" / "cache";
    std::filesystem::create_directories(web_data, ec);
    if (ec) return "cannot create " + web_data.string() + ": " + ec.message();
    std::filesystem::create_directories(web_cache, ec);
    if (ec) return "cannot create " + web_cache.string() + ": " + ec.message();
    for (const auto& dir : {data_dir_, data_dir_ / "webview", web_cache})
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    make_private_tree(web_data);

    // Set explicitly so that local storage lives in the application data folder across runs.
    WebKitWebsiteDataManager* manager =
        window_config_.incognito ? webkit_website_data_manager_new_ephemeral()
                                 : webkit_website_data_manager_new("base-data-directory", web_data.c_str(),
                                                                   "base-cache-directory", web_cache.c_str(), nullptr);
    start_trace("data folders ready");
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (auto dir = web_extension_dir()) {
      webkit_web_context_set_web_extensions_directory(web_context_, dir->c_str());
      shared_bytes_ = true;
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    for (const char* scheme : {kAssetScheme, kIpcScheme}) {
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(
        web_context_, kAssetScheme,
        +[](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkShell*>(self)->serve_asset_request(r); }, this,
        nullptr);
    webkit_web_context_register_uri_scheme(
        web_context_, kIpcScheme,
        +[](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkShell*>(self)->serve_ipc_request(r); }, this,
        nullptr);
    g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(gtk::kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
#ifdef KVX_TEST_HOOKS
    // Tests may run a script of their own before the page starts (preset page-local flags, local
    // servers in place of public ones). Only the test build reads this variable.
    if (const char* test_script = std::getenv("KORVANEX_TEST_PAGE_SCRIPT"); test_script && *test_script) {
      WebKitUserScript* extra = webkit_user_script_new(test_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, extra);
      webkit_user_script_unref(extra);
    }
#endif
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                     G_CALLBACK(on_script_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, nullptr))
      return std::string("cannot register the bridge's message channel");

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Accelerated compositing costs the page's process about 100 MB more (a GL context, software GL
    // without a GPU). The window draws the same way whether or not WebDriver drives it, so tests see
    // what users see; test builds may ask for compositing to compare the two (benchmarks).
    bool compositing_off = true;
#ifdef KVX_TEST_HOOKS
    if (const char* policy = std::getenv("KORVANEX_TEST_ACCELERATION"); policy && *policy)
      compositing_off = std::strcmp(policy, "never") == 0;
#endif
    if (compositing_off)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    start_trace("web context ready");
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content, "settings", settings, "is-controlled-by-automation",
                                         options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_object_unref(settings);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;
                     }),
                     nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       static_cast<GtkShell*>(self)->destroy();
                     }),
                     this);

    start_trace("web view made");
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), window_config_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(window_config_.width),
                                static_cast<int>(window_config_.height));
    apply_window_config(GTK_WINDOW(window_));
    set_icon();
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<GtkShell*>(self)->close_->on_close_request();
                       return TRUE;
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (auto* d = dynamic_cast<gtk::GtkDialogs*>(dialogs_.get())) d->set_parent(GTK_WINDOW(window_));
    if (window_config_.visible) gtk_widget_show_all(window_);
#ifdef KVX_TEST_HOOKS
    // Test builds: SIGUSR2 asks the window to close as the window manager's close button does
    // (a delete-event, so the page's close handler runs). WebDriver's delete-session cannot do
    // this: it destroys the view without a close request. Never SIGUSR1: the script engine's
    // collector suspends threads with it, and taking it over deadlocks the first collection.
    g_unix_signal_add(SIGUSR2, +[](gpointer self) -> gboolean {
                        static_cast<GtkShell*>(self)->request_close();
                        return G_SOURCE_CONTINUE;
                      }, this);
#endif

    start_trace("window shown");
    std::string url = std::string(kPageOrigin) + "/" + window_config_.url;
    if (!load_shell_inline(url)) webkit_web_view_load_uri(view_, url.c_str());

    start_trace("page load asked");
    if (const auto& hook = builder_.setup_hook()) {
      AppHandle handle{&context_, data_dir_, {window_config_.label}};
      if (auto err = hook(handle)) return err;
    }
    return std::nullopt;
  }

  int run() {
    gtk_main();
    // Releasing the context ends its network process in order, which writes local storage out.
    const auto network = network_processes();
    if (web_context_) {
      g_object_unref(web_context_);
      web_context_ = nullptr;
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    wait_for_children(network, std::chrono::seconds(5));
    if (!data_dir_.empty()) make_private_tree(data_dir_ / "webview" / "data");
    return exit_status_;
  }

  // ReplySink
  void reply_json(uint64_t id, const std::string& json_text) override {
    if (auto reply = take_reply(id)) reply->answer_json(json_text);
  }
  void reply_bytes(uint64_t id, std::vector<uint8_t> bytes) override {
    auto reply = take_reply(id);
    if (!reply) return;
    if (shared_bytes_ && bytes.size() >= kSharedBytesMin && view_ && !destroyed_)
      return reply_shared_bytes(id, std::move(*reply), std::move(bytes));
    reply_bytes_in_answer(*reply, std::move(bytes));
  }
  void reply_bytes_in_answer(CallReply& reply, std::vector<uint8_t> bytes) {
    if (bytes.size() <= kInlineBytesMax) {
      reply.answer_base64(bytes);
      return;
    }
    // The bridge fetches each answer at once; one it never fetched is dropped after a minute.
    auto now = std::chrono::steady_clock::now();
    std::erase_if(byte_answers_, [now](const auto& entry) { return now - entry.second.made > std::chrono::minutes(1); });
    std::string token = random_token();
    byte_answers_[token] = ByteAnswer{std::move(bytes), now};
    reply.answer_token(token);
  }
  // Through shared memory to the web-process extension, which settles the call itself; the reply
  // then goes back empty. When it did not deliver (not loaded, or the page is not ours at that
  // moment), the bytes go in the answer, so every call still settles.
  void reply_shared_bytes(uint64_t id, CallReply reply, std::vector<uint8_t> bytes) {
    gtk::SharedBytesPool::Lent lent = byte_files_.lend(bytes);
    int fd = lent.fd >= 0 ? lent.fd : shared_bytes_fd(bytes);
    if (fd < 0) return reply_bytes_in_answer(reply, std::move(bytes));
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        "kvx-bytes", g_variant_new("(tt)", static_cast<guint64>(id), static_cast<guint64>(bytes.size())), fds);
    g_object_unref(fds);
    struct Pending {
      GtkShell* self;
      CallReply reply;
      std::vector<uint8_t> bytes;
      std::optional<size_t> file;  // the pool's file, lent until the web process is done with it
    };
    auto* pending = new Pending{this, std::move(reply), std::move(bytes),
                                lent.fd >= 0 ? std::optional<size_t>(lent.file) : std::nullopt};
    webkit_web_view_send_message_to_page(
        view_, message, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GError* error = nullptr;
          WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
          bool delivered = false;
          if (answer) {
            GVariant* v = webkit_user_message_get_parameters(answer);
            delivered = v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
            g_object_unref(answer);
          }
          if (error) g_error_free(error);
          if (p->file) p->self->give_back_byte_file(*p->file);
          if (!delivered) p->self->reply_bytes_in_answer(p->reply, std::move(p->bytes));
        },
        pending);
  }
  // The pool's files are let go once no answer has needed them for a while.
  void give_back_byte_file(size_t file) {
    byte_files_.give_back(file);
    if (byte_files_release_) g_source_remove(byte_files_release_);
    byte_files_release_ = g_timeout_add_seconds(
        10,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<GtkShell*>(data);
          self->byte_files_.release_idle();
          self->byte_files_release_ = 0;
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void reply_error(uint64_t id, const std::string& text) override {
    if (auto reply = take_reply(id)) reply->answer_error(text);
  }
  void deliver_event(uint64_t handler, const nlohmann::json& event) override {
    if (!view_ || destroyed_) return;
    // JSON encoding makes every value a plain literal of the script.
    std::string script = "window.__kvxShellEvent(" + std::to_string(handler) + "," +
                         event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
    evaluate(script);
  }

  // WindowBackend
  WindowState state() override {
    WindowState s;
    if (!window_) return s;
    GtkWindow* w = GTK_WINDOW(window_);
    GdkWindow* gw = gtk_widget_get_window(window_);
    int scale = gtk_widget_get_scale_factor(window_);
    s.scale_factor = scale;
    s.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(w, &x, &y);
    gtk_window_get_size(w, &width, &height);
    s.inner_x = x * scale;
    s.inner_y = y * scale;
    s.inner_width = width * scale;
    s.inner_height = height * scale;
    s.outer_x = s.inner_x;
    s.outer_y = s.inner_y;
    s.outer_width = s.inner_width;
    s.outer_height = s.inner_height;
    if (gw) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gw, &frame);
      s.outer_x = frame.x * scale;
      s.outer_y = frame.y * scale;
      s.outer_width = frame.width * scale;
      s.outer_height = frame.height * scale;
      GdkWindowState st = gdk_window_get_state(gw);
      s.fullscreen = st & GDK_WINDOW_STATE_FULLSCREEN;
      s.minimized = st & GDK_WINDOW_STATE_ICONIFIED;
      s.maximized = st & GDK_WINDOW_STATE_MAXIMIZED;
      s.always_on_top = st & GDK_WINDOW_STATE_ABOVE;
    }
    s.focused = gtk_window_is_active(w);
    s.decorated = gtk_window_get_decorated(w);
    s.resizable = gtk_window_get_resizable(w);
    s.maximizable = window_config_.maximizable;
    s.minimizable = window_config_.minimizable;
    s.closable = window_config_.closable;
    s.visible = gtk_widget_get_visible(window_);
    s.enabled = gtk_widget_get_sensitive(window_);
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    s.theme = dark ? "dark" : "light";
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
        int px = 0, py = 0;
        gdk_device_get_position(pointer, nullptr, &px, &py);
        s.cursor_x = px * scale;
        s.cursor_y = py * scale;
      }
    }
    auto monitor_of = [](GdkMonitor* m) {
      Monitor out;
      GdkRectangle r;
      gdk_monitor_get_geometry(m, &r);
      int sc = gdk_monitor_get_scale_factor(m);
      const char* model = gdk_monitor_get_model(m);
      out.name = model ? model : "";
      out.x = r.x * sc;
      out.y = r.y * sc;
      out.width = r.width * sc;
      out.height = r.height * sc;
      out.scale_factor = sc;
      return out;
    };
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) s.monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) s.primary_monitor = monitor_of(primary);
    else if (n > 0) s.primary_monitor = s.monitors.front();
    if (gw) {
      if (GdkMonitor* current = gdk_display_get_monitor_at_window(display, gw)) s.current_monitor = monitor_of(current);
    }
    return s;
  }

  void toggle_maximize() override {
    if (!window_) return;
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED)) gtk_window_unmaximize(GTK_WINDOW(window_));
    else gtk_window_maximize(GTK_WINDOW(window_));
  }

  void request_close() override {
    if (window_ && !destroyed_) gtk_window_close(GTK_WINDOW(window_));
  }

  void destroy() override {
    if (destroyed_) return;
    destroyed_ = true;
    exit_status_ = 0;
    replies_.clear();
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
    gtk_main_quit();
  }

  void probe_page(std::function<void(bool)> done) override {
    struct Probe {
      std::function<void(bool)> done;
      int refs = 2;
      bool answered = false;
      void answer(bool alive) {
        if (!answered) {
          answered = true;
          done(alive);
        }
        if (--refs == 0) delete this;
      }
    };
    if (!view_) return done(false);
    auto* probe = new Probe{std::move(done)};
    webkit_web_view_evaluate_javascript(
        view_, "0", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) g_object_unref(value);
          bool alive = error == nullptr;
          if (error) g_error_free(error);
          static_cast<Probe*>(data)->answer(alive);
        },
        probe);
    g_timeout_add(1500, +[](gpointer data) -> gboolean {
      static_cast<Probe*>(data)->answer(false);
      return G_SOURCE_REMOVE;
    }, probe);
  }

 private:
  std::unique_ptr<DialogBackend> make_dialog_backend() {
#ifdef KVX_TEST_HOOKS
    if (const char* spec = std::getenv("KORVANEX_TEST_DIALOG_ANSWERS"); spec && *spec) {
      std::string error;
      auto answers = PresetDialogs::load_answers(spec, &error);
      if (!answers) {
        std::fprintf(stderr, "korvanex: %s\n", error.c_str());
        answers = nlohmann::json::array();
      }
      const char* log = std::getenv("KORVANEX_TEST_DIALOG_LOG");
      return std::make_unique<PresetDialogs>(std::move(*answers), log ? log : "");
    }
#endif
    return std::make_unique<gtk::GtkDialogs>(nullptr);
  }

  void apply_window_config(GtkWindow* w) {
    const WindowConfig& c = window_config_;
    gtk_window_set_resizable(w, c.resizable);
    gtk_window_set_decorated(w, c.decorations);
    gtk_window_set_deletable(w, c.closable);
    if (c.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (c.maximized) gtk_window_maximize(w);
    if (c.fullscreen) gtk_window_fullscreen(w);
    gtk_window_set_keep_above(w, c.always_on_top);
    gtk_window_set_keep_below(w, c.always_on_bottom);
    if (c.visible_on_all_workspaces) gtk_window_stick(w);
    gtk_window_set_skip_taskbar_hint(w, c.skip_taskbar);
    gtk_window_set_accept_focus(w, c.focusable);
    gtk_window_set_focus_on_map(w, c.focus);
  }

  void set_icon() {
    const Icon& icon = context_.default_window_icon;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < size_t{icon.width} * icon.height * 4) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), size_t{icon.width} * icon.height * 4);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
    g_bytes_unref(bytes);
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  }

  // The first load hands the view the page shell with the load itself, as a page of the view's own
  // HTML: fetched through the asset scheme, the shell's round trips held the document's start back
  // by about 25 ms. Its policy goes inside it as the first element of <head> (no header can go
  // with such a load); reloads fetch the shell through the scheme, header and all. False when it
  // must be fetched that way now too.
  bool load_shell_inline(const std::string& url) {
    const std::string path = "/" + window_config_.url;
    std::optional<ServedAsset> asset;
    try {
      if (prefetch_) asset = prefetch_->take(path);
      if (!asset) asset = serve_asset(context_, path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "korvanex: serving %s failed: %s\n", path.c_str(), e.what());
      return false;
    }
    if (!asset || asset->content_type != "text/html" || !asset->csp) return false;
    // The view reads the shell up to its first NUL.
    if (asset->body.find('\0') != std::string::npos) return false;
    auto shell = shell_with_policy_element(asset->body, *asset->csp);
    if (!shell) return false;
    webkit_web_view_load_html(view_, shell->c_str(), url.c_str());
    return true;
  }

  void evaluate(const std::string& script) {
    if (!view_ || destroyed_) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void serve_asset_request(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    start_trace("asset asked", path);
    std::optional<ServedAsset> asset;
    try {
      if (prefetch_) asset = prefetch_->take(path ? path : "/");
      if (!asset) asset = serve_asset(context_, path ? path : "/");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "korvanex: serving %s failed: %s\n", path ? path : "/", e.what());
    }
    if (!asset) return finish_not_found(request);
    std::vector<std::pair<std::string, std::string>> headers;
    if (asset->csp) headers.emplace_back("Content-Security-Policy", *asset->csp);
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               +[](gpointer p) { delete static_cast<std::string*>(p); }, body);
    finish_with_bytes(request, bytes, 200, asset->content_type.c_str(), headers);
    g_bytes_unref(bytes);
    start_trace("asset answered", path);
  }

  // Raw-byte answers: fetched once by the page's bridge, then gone.
  void serve_ipc_request(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string token = path && path[0] == '/' ? path + 1 : "";
    auto it = byte_answers_.find(token);
    if (it == byte_answers_.end()) {
      std::vector<std::pair<std::string, std::string>> headers{{"Access-Control-Allow-Origin", kPageOrigin}};
      GBytes* empty = g_bytes_new(nullptr, 0);
      finish_with_bytes(request, empty, 404, "text/plain", headers);
      g_bytes_unref(empty);
      return;
    }
    auto* body = new std::vector<uint8_t>(std::move(it->second.bytes));
    byte_answers_.erase(it);
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               +[](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, body);
    finish_with_bytes(request, bytes, 200, "application/octet-stream",
                      {{"Access-Control-Allow-Origin", kPageOrigin}, {"Cache-Control", "no-store"}});
    g_bytes_unref(bytes);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (!self->view_ || self->destroyed_) return TRUE;
    // Only our own page may reach the bridge.
    if (!is_own_page_uri(webkit_web_view_get_uri(self->view_))) {
      std::fprintf(stderr, "korvanex: ignored a bridge message from a foreign page\n");
      return TRUE;
    }
    if (!value || !jsc_value_is_string(value)) {
      std::fprintf(stderr, "korvanex: ignored a page message: not a text\n");
      return TRUE;
    }
    char* text = jsc_value_to_string(value);
    if (!text) return TRUE;
    auto parsed = parse_message(text);
    g_free(text);
    CallReply call_reply(reply, jsc_value_get_context(value));
    if (auto* err = std::get_if<MessageError>(&parsed)) {
      // Answered through this post's own reply even when no id could be read from it.
      if (!err->id) std::fprintf(stderr, "korvanex: refused a page message: %s\n", err->text.c_str());
      call_reply.answer_error(err->text);
      return TRUE;
    }
    const BridgeMessage& msg = std::get<BridgeMessage>(parsed);
    if (!self->replies_.try_emplace(msg.id, std::move(call_reply)).second) {
      call_reply.answer_error("call " + std::to_string(msg.id) + " is already awaiting its answer");
      return TRUE;
    }
    self->dispatcher_.dispatch(msg, self->window_config_.label, true);
    return TRUE;
  }

  // The way back to call `id`, taken out of the table: each call is answered once.
  std::optional<CallReply> take_reply(uint64_t id) {
    auto it = replies_.find(id);
    if (it == replies_.end()) return std::nullopt;
    std::optional<CallReply> reply(std::move(it->second));
    replies_.erase(it);
    return reply;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    std::string scheme = uri_scheme(uri);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      if (is_own_page_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // Object URLs the page made (`<a download>`) are saved as files, never shown.
      if (std::string_view(uri ? uri : "").starts_with(std::string("blob:") + kPageOrigin + "/")) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      // Empty documents the page creates (frames) inherit our origin and load nothing.
      std::string_view u = uri ? uri : "";
      if (u == "about:blank" || u == "about:srcdoc") {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
    }
    // Links and window.open to the web open in the system browser; nothing else leaves the page.
    if ((scheme == "http" || scheme == "https") && webkit_navigation_action_is_user_gesture(action)) {
      GError* error = nullptr;
      // The browser gets our environment without the settings meant for our page's engine.
      GAppLaunchContext* launch = g_app_launch_context_new();
      for (const std::string& name : engine_variables_set()) g_app_launch_context_unsetenv(launch, name.c_str());
      if (!g_app_info_launch_default_for_uri(uri, launch, &error)) {
        std::fprintf(stderr, "korvanex: cannot open %s: %s\n", uri, error ? error->message : "unknown error");
        if (error) g_error_free(error);
      }
      g_object_unref(launch);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    static constexpr const char* kLoadSteps[] = {"load started", "load redirected", "load committed", "load finished"};
    start_trace(kLoadSteps[event]);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<GtkShell*>(data);
    // A new document: the old page's handlers, pending answers and close request are gone.
    self->dispatcher_.page_reset();
    self->events_.clear();
    self->close_->on_page_reset();
    self->byte_answers_.clear();
    self->replies_.clear();
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    std::fprintf(stderr, "korvanex: the page's process ended (%s)\n",
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
    self->events_.clear();
    self->replies_.clear();
    self->close_->on_page_crashed();
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), data);
  }

  // Downloads go to the download folder without asking, under a free name: nothing is replaced.
  std::filesystem::path downloads_dir() const {
#ifdef KVX_TEST_HOOKS
    if (const char* dir = std::getenv("KORVANEX_TEST_DOWNLOAD_DIR"); dir && *dir) return dir;
#endif
    return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
  }

  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    std::filesystem::path dir = self->downloads_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::path dest = unique_destination(dir / safe_base_name(suggested ? suggested : ""),
                                                    [](const std::filesystem::path& p) {
                                                      std::error_code e;
                                                      return std::filesystem::exists(std::filesystem::symlink_status(p, e));
                                                    });
    // A file that appears under the chosen name meanwhile makes the download fail, not vanish.
    webkit_download_set_allow_overwrite(download, FALSE);
    gchar* dest_uri = g_filename_to_uri(dest.c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, dest_uri ? dest_uri : dest.c_str());
    g_free(dest_uri);
    return TRUE;
  }

  // The page learns how each download ended, by the URL it downloaded (its object URL).
  void report_download(WebKitDownload* download, bool failed, const char* error) {
    WebKitURIRequest* req = webkit_download_get_request(download);
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    nlohmann::json payload{{"url", uri ? uri : ""}, {"success", !failed}};
    if (failed) {
      payload["error"] = error && *error ? error : "The download failed";
    } else if (const char* dest = webkit_download_get_destination(download)) {
      gchar* path = g_filename_from_uri(dest, nullptr, nullptr);
      payload["path"] = path ? path : dest;
      g_free(path);
    }
    events_.emit(*this, kDownloadFinishedEvent, "", payload);
  }

  static void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
    g_object_set_data(G_OBJECT(download), "kvx-failed", GINT_TO_POINTER(1));
    static_cast<GtkShell*>(data)->report_download(download, true, error ? error->message : nullptr);
  }

  static void on_download_finished(WebKitDownload* download, gpointer data) {
    // "finished" also follows "failed", which has already been reported.
    if (g_object_get_data(G_OBJECT(download), "kvx-failed")) return;
    static_cast<GtkShell*>(data)->report_download(download, false, nullptr);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "korvanex");
    webkit_application_info_set_version(info, 0, 3, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       return static_cast<GtkShell*>(self)->view_;
                     }),
                     data);
  }

  ShellBuilder builder_;
  AppContext context_;
  std::optional<AssetPrefetch> prefetch_;  // ends before the context it reads
  ShellOptions options_;
  WindowConfig window_config_;
  std::filesystem::path data_dir_;
  EventRegistry events_;
  Dispatcher dispatcher_;
  std::optional<CloseController> close_;  // made once the window's label is known
  std::unique_ptr<DialogBackend> dialogs_;
  struct ByteAnswer {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point made;
  };
  std::unordered_map<std::string, ByteAnswer> byte_answers_;
  // Calls of the page awaiting their answer, by the page's call id.
  std::unordered_map<uint64_t, CallReply> replies_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool destroyed_ = false;
  bool shared_bytes_ = false;  // the web-process extension is there to take raw-byte answers
  gtk::SharedBytesPool byte_files_;
  guint byte_files_release_ = 0;
  int exit_status_ = 0;
};

}  // namespace

std::variant<int, ShellError> run_shell(ShellBuilder builder, AppContext context, const ShellOptions& options) {
  start_trace("shell");
  if (!gtk_init_check(nullptr, nullptr))
    return ShellError{ShellError::Stage::build, "cannot open the display (is DISPLAY set?)"};
  start_trace("display open");
  auto shell = std::make_unique<GtkShell>(std::move(builder), std::move(context), options);
  if (auto err = shell->build()) return ShellError{ShellError::Stage::build, *err};
  if (auto err = shell->setup()) return ShellError{ShellError::Stage::setup, *err};
  start_trace("main loop");
  int status = shell->run();
  // Plugins end their own work (the HTTP client joins its worker) before the process exits.
  shell.reset();
  return status;
}

}  // namespace kvx::shell
