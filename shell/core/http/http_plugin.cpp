#include "shell/core/http/http_plugin.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef KVX_HTTP_WITH_CONTEXT
#include "host/context/app_context.h"
#endif

namespace kvx::shell {
namespace {

using nlohmann::json;

constexpr const char* kCancelled = "Request cancelled";
// Body chunks handed to the page at once, and the unread amounts at which the transfer pauses and
// resumes. Large chunks reach the page through shared memory, where each one costs a round trip
// through both processes' main loops (which also draw the window) far more than its bytes do: so
// few and large. The transfer resumes while a chunk is still unread, so that the connection
// refills while the page takes one.
constexpr size_t kMaxChunk = size_t{8} << 20;
// From this much of a body on, its blocks are made a whole chunk at once.
constexpr size_t kWholeBlocksFrom = size_t{1} << 20;
constexpr size_t kPauseAbove = size_t{16} << 20;
constexpr size_t kResumeBelow = size_t{12} << 20;
// Redirect limit when the page gives none (the web platform's own limit).
constexpr long kDefaultMaxRedirects = 20;

struct Header {
  std::string name;  // lower case
  std::string value;
};

struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A JSON number that is a whole, non-negative value (the page's numbers may arrive either way).
std::optional<uint64_t> whole_number(const json& j) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v >= 0) return static_cast<uint64_t>(v);
  }
  if (j.is_number_float()) {
    double v = j.get<double>();
    if (v >= 0 && v <= 9007199254740992.0 && v == static_cast<double>(static_cast<uint64_t>(v)))
      return static_cast<uint64_t>(v);
  }
  return std::nullopt;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    if (!std::strchr("!#$%&'*+-.^_`|~", c) || c == 0) return false;
  }
  return true;
}

bool is_clean_value(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string decode_base64(const std::string& text) {
  if (text.empty()) return {};
  if (text.size() % 4 != 0) throw BadRequest("Invalid request body: malformed base64");
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw BadRequest("Invalid request body: malformed base64");
  size_t pad = 0;
  if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// One request as the page configured it; redirects rewrite method, url, headers and body.
struct RequestSpec {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  bool has_body = false;
  long max_redirects = kDefaultMaxRedirects;
  long connect_timeout_ms = 0;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

RequestSpec parse_client_config(const json& args) {
  if (!args.is_object() || !args.contains("clientConfig") || !args["clientConfig"].is_object())
    throw BadRequest("invalid args: missing clientConfig");
  const json& c = args["clientConfig"];
  RequestSpec spec;
  if (c.contains("method") && !c["method"].is_null()) {
    if (!c["method"].is_string()) throw BadRequest("invalid args: method must be a string");
    spec.method = c["method"].get<std::string>();
  }
  if (!is_token(spec.method)) throw BadRequest("Invalid HTTP method");
  if (!c.contains("url") || !c["url"].is_string()) throw BadRequest("invalid args: url must be a string");
  spec.url = c["url"].get<std::string>();

  if (c.contains("headers") && !c["headers"].is_null()) {
    if (!c["headers"].is_array()) throw BadRequest("invalid args: headers must be a list of pairs");
    for (const json& pair : c["headers"]) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        throw BadRequest("invalid args: headers must be a list of [name, value] pairs");
      const auto& name = pair[0].get_ref<const std::string&>();
      const auto& value = pair[1].get_ref<const std::string&>();
      if (!is_token(name)) throw BadRequest("Invalid header name");
      // The value is never echoed: it may be a credential.
      if (!is_clean_value(value)) throw BadRequest("Invalid header value for " + name);
      std::string lname = lower(name);
      // An empty Origin means "send no Origin"; libcurl adds none of its own.
      if (lname == "origin" && value.empty()) continue;
      // The body framing is libcurl's: a stale length would desynchronise the connection.
      if (lname == "content-length") continue;
      spec.headers.push_back({std::move(lname), value});
    }
  }

  if (c.contains("data") && !c["data"].is_null()) {
    const json& d = c["data"];
    if (d.is_string()) {
      spec.body = decode_base64(d.get<std::string>());
    } else if (d.is_array()) {
      spec.body.reserve(d.size());
      for (const json& b : d) {
        auto v = whole_number(b);
        if (!v || *v > 255) throw BadRequest("invalid args: data must be a list of byte values");
        spec.body.push_back(static_cast<char>(*v));
      }
    } else {
      throw BadRequest("invalid args: data must be a list of byte values or base64 text");
    }
    spec.has_body = true;
  }

  if (c.contains("maxRedirections") && !c["maxRedirections"].is_null()) {
    auto m = whole_number(c["maxRedirections"]);
    if (!m) throw BadRequest("invalid args: maxRedirections must be a whole number");
    spec.max_redirects = static_cast<long>(std::min<uint64_t>(*m, 1000));
  }
  if (c.contains("connectTimeout") && !c["connectTimeout"].is_null()) {
    const json& t = c["connectTimeout"];
    if (!t.is_number() || t.get<double>() < 0) throw BadRequest("invalid args: connectTimeout must be milliseconds");
    spec.connect_timeout_ms = static_cast<long>(t.get<double>());
  }
  if (c.contains("danger") && c["danger"].is_object()) {
    const json& d = c["danger"];
    spec.accept_invalid_certs = d.value("acceptInvalidCerts", false);
    spec.accept_invalid_hostnames = d.value("acceptInvalidHostnames", false);
  }
  return spec;
}

std::string curl_error_text(CURLcode rc, const char* detail) {
  std::string text = curl_easy_strerror(rc);
  std::string_view d = trim(detail ? std::string_view(detail) : std::string_view());
  if (!d.empty() && d != text) {
    text += ": ";
    text += d;
  }
  return text;
}

// scheme://host:port, or empty when the URL does not parse.
std::string origin_of(const std::string& url) {
  CURLU* u = curl_url();
  std::string out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      out = lower(scheme) + "://" + lower(host) + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

void remove_headers(std::vector<Header>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const Header& h) {
    return std::find(names.begin(), names.end(), h.name) != names.end();
  });
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return h.name == name; });
}

// Rewrites the request for the next hop the way the web platform does.
void apply_redirect(RequestSpec& spec, long status, const std::string& target) {
  bool to_get = ((status == 301 || status == 302) && spec.method == "POST") ||
                (status == 303 && spec.method != "GET" && spec.method != "HEAD");
  if (to_get) {
    spec.method = "GET";
    spec.body.clear();
    spec.has_body = false;
    remove_headers(spec.headers, {"content-type", "content-encoding", "content-language", "content-location"});
  }
  if (origin_of(target) != origin_of(spec.url))
    remove_headers(spec.headers, {"authorization", "proxy-authorization", "cookie"});
  spec.url = target;
}

// The application data folder holds private files: created for the owner alone (0700); an
// existing one is made so too. Missing parents above it get the usual rights.
void make_private_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  ::mkdir(dir.c_str(), 0700);
  ::chmod(dir.c_str(), 0700);
}

void write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // Whatever lies at the temporary name (a leftover, or a link planted there) is replaced by a
  // file of our own: never opened through a link, never written into an inode another name shares.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

// ---------------------------------------------------------------------------------------------

enum class Phase { Waiting, Head, Failed };

class Engine;

// Body blocks are served from the heap and kept there when freed, so that the next body reuses
// memory already mapped: the first touch of a fresh page costs far more than copying into it.
// Set at the first request, not at start, so that a program that sends nothing keeps the default.
// At most 32 MiB of freed memory is kept. A block of a whole chunk (and the byte a reply appends)
// must stay below the size from which the allocator maps memory of its own, or every block is
// fresh memory again.
constexpr size_t kHeapBlocksBelow = size_t{16} << 20;
constexpr size_t kKeptFreeMemory = size_t{32} << 20;
static_assert(kMaxChunk + 1 < kHeapBlocksBelow, "body blocks would be mapped afresh for each chunk");
void keep_body_memory() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlocksBelow));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemory));
  });
#endif
}

// A body's unread bytes, as a queue of blocks of at most one chunk each. Arriving data fills the last
// block and a read takes the first one whole, so no byte is moved twice and a large body never
// needs one large buffer. Each block keeps room for the byte a reply appends.
class BodyQueue {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void append(const uint8_t* data, size_t n) {
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().size() == kMaxChunk) blocks_.emplace_back();
      std::vector<uint8_t>& block = blocks_.back();
      size_t take = std::min(n, kMaxChunk - block.size());
      size_t needed = block.size() + take + 1;
      received_ += take;
      // A large body gets whole blocks at once: growing one by doubling copies it over and over,
      // and the reader often takes a block before it is full, so the next one would start small.
      if (block.capacity() < needed)
        block.reserve(received_ >= kWholeBlocksFrom ? kMaxChunk + 1
                                                    : std::min(kMaxChunk + 1, std::max(needed, 2 * block.capacity())));
      block.insert(block.end(), data, data + take);
      size_ += take;
      data += take;
      n -= take;
    }
  }

  // The oldest block, at most one chunk, with capacity for one more byte.
  std::vector<uint8_t> take_front() {
    std::vector<uint8_t> block = std::move(blocks_.front());
    blocks_.pop_front();
    size_ -= block.size();
    return block;
  }

 private:
  std::deque<std::vector<uint8_t>> blocks_;
  size_t size_ = 0;
  size_t received_ = 0;
};

struct Transfer : std::enable_shared_from_this<Transfer> {
  Engine* engine = nullptr;
  // Worker thread only.
  RequestSpec spec;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  bool private_jar = false;
  bool redirecting = false;
  bool head_seen = false;
  bool too_many_redirects = false;
  std::string redirect_target;
  std::string refused;  // a redirect target outside the scope
  long hop_status = 0;
  int hops = 0;
  std::string hop_status_text;
  std::vector<Header> hop_headers;
  char errbuf[CURL_ERROR_SIZE] = {};

  // Shared, under Engine::mu.
  Phase phase = Phase::Waiting;
  std::string error;
  long status = 0;
  std::string status_text;
  std::string final_url;
  std::vector<Header> headers;
  BodyQueue buffer;
  bool paused = false;
  bool done = false;
  std::string body_error;
  bool cancelled = false;
  uint64_t rid = 0;
  ResponderPtr pending_send;
  ResponderPtr pending_read;
};
using TransferPtr = std::shared_ptr<Transfer>;

using Deferred = std::vector<std::function<void()>>;

class Engine {
 public:
  Engine(std::filesystem::path cookie_file, HttpUrlCheck check_url)
      : cookie_file_(std::move(cookie_file)), check_url_(std::move(check_url)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    jar_ = curl_easy_init();
    curl_easy_setopt(jar_, CURLOPT_SHARE, share_);
    curl_easy_setopt(jar_, CURLOPT_COOKIEFILE, "");
    load_cookies();
    worker_ = std::thread([this] { run(); });
  }

  ~Engine() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    curl_multi_wakeup(multi_);
    worker_.join();
    Deferred later;
    {
      std::lock_guard lock(mu_);
      for (auto* table : {&requests_, &bodies_})
        for (auto& [id, t] : *table) {
          if (t->pending_send) later.push_back([r = t->pending_send] { r->reject(kCancelled); });
          if (t->pending_read) later.push_back([r = t->pending_read] { r->reject(kCancelled); });
        }
      requests_.clear();
      bodies_.clear();
    }
    for (auto& f : later) f();
    curl_easy_cleanup(jar_);
    curl_share_cleanup(share_);
    curl_multi_cleanup(multi_);
  }

  uint64_t start(RequestSpec spec) {
    keep_body_memory();
    auto t = std::make_shared<Transfer>();
    t->engine = this;
    t->spec = std::move(spec);
    {
      std::lock_guard lock(mu_);
      t->rid = next_id_++;
      requests_[t->rid] = t;
    }
    post([this, t] { begin_hop(t); });
    return t->rid;
  }

  void send(uint64_t rid, const ResponderPtr& r) {
    Deferred later;
    {
      std::lock_guard lock(mu_);
      auto it = requests_.find(rid);
      if (it == requests_.end()) return unknown(rid, r);
      TransferPtr t = it->second;
      if (t->pending_send) return r->reject("A response is already awaited for request " + std::to_string(rid));
      t->pending_send = r;
      settle_send_locked(t, later);
    }
    for (auto& f : later) f();
  }

  void read(uint64_t rid, const ResponderPtr& r) {
    Deferred later;
    {
      std::lock_guard lock(mu_);
      auto it = bodies_.find(rid);
      if (it == bodies_.end()) return unknown(rid, r);
      TransferPtr t = it->second;
      if (t->pending_read) return r->reject("A body read is already pending for " + std::to_string(rid));
      t->pending_read = r;
      settle_read_locked(t, later);
    }
    for (auto& f : later) f();
  }

  void cancel(uint64_t rid, bool body, const ResponderPtr& r) {
    TransferPtr t;
    ResponderPtr pending_send, pending_read;
    {
      std::lock_guard lock(mu_);
      auto& table = body ? bodies_ : requests_;
      auto it = table.find(rid);
      if (it == table.end()) return unknown(rid, r);
      t = it->second;
      table.erase(it);
      t->cancelled = true;
      pending_send = std::exchange(t->pending_send, nullptr);
      pending_read = std::exchange(t->pending_read, nullptr);
    }
    if (pending_send) pending_send->reject(kCancelled);
    if (pending_read) pending_read->reject(kCancelled);
    post([this, t] { drop(t); });
    r->resolve_json("null");
  }

 private:
  static void unknown(uint64_t rid, const ResponderPtr& r) {
    r->reject("Unknown request id " + std::to_string(rid));
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mu_);
      tasks_.push_back(std::move(task));
    }
    curl_multi_wakeup(multi_);
  }

  // --- answers (under mu_) ---

  void settle_send_locked(const TransferPtr& t, Deferred& later) {
    if (!t->pending_send || t->phase == Phase::Waiting) return;
    ResponderPtr r = std::exchange(t->pending_send, nullptr);
    requests_.erase(t->rid);
    if (t->phase == Phase::Failed) {
      later.push_back([r, e = t->error] { r->reject(e); });
      return;
    }
    uint64_t body_rid = next_id_++;
    bodies_[body_rid] = t;
    t->rid = body_rid;
    json headers = json::array();
    for (const Header& h : t->headers) headers.push_back({h.name, h.value});
    json answer = {{"status", t->status}, {"statusText", t->status_text}, {"url", t->final_url},
                   {"headers", std::move(headers)}, {"rid", body_rid}};
    // Header bytes need not be UTF-8; the page gets replacement characters rather than no answer.
    std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
    later.push_back([r, text = std::move(text)]() mutable { r->resolve_json(std::move(text)); });
  }

  void settle_read_locked(const TransferPtr& t, Deferred& later) {
    if (!t->pending_read) return;
    if (!t->buffer.empty()) {
      ResponderPtr r = std::exchange(t->pending_read, nullptr);
      std::vector<uint8_t> chunk = t->buffer.take_front();
      // The last bytes of a finished body say so (2 instead of 0), which spares the page one more
      // round trip only to learn that the body has ended.
      bool last = t->done && t->buffer.empty() && t->body_error.empty();
      chunk.push_back(last ? 2 : 0);
      if (last) bodies_.erase(t->rid);
      if (t->paused && t->buffer.size() < kResumeBelow) {
        t->paused = false;
        tasks_.push_back([this, t] { resume(t); });
        later.push_back([this] { curl_multi_wakeup(multi_); });
      }
      later.push_back([r, chunk = std::move(chunk)]() mutable { r->resolve_bytes(std::move(chunk)); });
    } else if (t->done) {
      ResponderPtr r = std::exchange(t->pending_read, nullptr);
      bodies_.erase(t->rid);
      if (!t->body_error.empty())
        later.push_back([r, e = t->body_error] { r->reject(e); });
      else
        later.push_back([r] { r->resolve_bytes({1}); });
    }
  }

  // --- worker thread ---

  void run() {
    for (;;) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(mu_);
        if (stop_) break;
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active_.find(msg->easy_handle);
        if (it == active_.end()) continue;
        TransferPtr t = it->second;
        finish_hop(t, msg->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, t] : active_) {
      curl_multi_remove_handle(multi_, easy);
      curl_easy_cleanup(easy);
      curl_slist_free_all(t->header_list);
      t->easy = nullptr;
      t->header_list = nullptr;
    }
    active_.clear();
  }

  void begin_hop(const TransferPtr& t) {
    {
      std::lock_guard lock(mu_);
      if (t->cancelled) return;
    }
    if (auto refused = check_url_(t->spec.url)) return fail(t, *refused);
    const RequestSpec& s = t->spec;
    CURL* e = curl_easy_init();
    t->easy = e;
    t->redirecting = false;
    t->head_seen = false;
    t->hop_headers.clear();
    t->hop_status_text.clear();
    t->errbuf[0] = 0;

    curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that method changes and credential removal
    // follow the web platform's rules and the final response is known at its headers.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (s.connect_timeout_ms > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, s.connect_timeout_ms);
    if (s.accept_invalid_certs) curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    if (s.accept_invalid_certs || s.accept_invalid_hostnames) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);

    bool post_fields = false;
    if (s.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      post_fields = s.has_body || s.method == "POST" || s.method == "PUT" || s.method == "PATCH";
      if (post_fields) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
      }
      if (s.method != "GET" && !(s.method == "POST" && post_fields))
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str());
    }

    // Headers in the page's order; all Cookie pairs become one line.
    curl_slist* list = nullptr;
    std::string cookie_line;
    bool cookie_placed = false;
    for (const Header& h : s.headers)
      if (h.name == "cookie" && !h.value.empty()) cookie_line += (cookie_line.empty() ? "" : "; ") + h.value;
    for (const Header& h : s.headers) {
      if (h.name == "cookie") {
        if (!cookie_placed && !cookie_line.empty()) list = curl_slist_append(list, ("Cookie: " + cookie_line).c_str());
        cookie_placed = true;
        continue;
      }
      // "Name;" is libcurl's way of sending a header with an empty value.
      std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      list = curl_slist_append(list, line.c_str());
    }
    if (!has_header(s.headers, "expect")) list = curl_slist_append(list, "Expect:");
    if (post_fields && !has_header(s.headers, "content-type")) list = curl_slist_append(list, "Content-Type:");
    t->header_list = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    // A request that carries the page's own Cookie line gets a private, empty jar, so that the
    // engine adds no second line; what it receives is merged into the shared jar afterwards.
    t->private_jar = !cookie_line.empty();
    if (!t->private_jar) curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");

    active_[e] = t;
    if (CURLMcode mc = curl_multi_add_handle(multi_, e); mc != CURLM_OK) {
      release_easy(t);
      fail(t, curl_multi_strerror(mc));
    }
  }

  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t total = size * n;
    if (t->head_seen) return total;  // trailers
    std::string_view line(data, total);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      t->hop_headers.clear();
      t->hop_status_text.clear();
      size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        size_t sp2 = line.find(' ', sp + 1);
        if (sp2 != std::string_view::npos) t->hop_status_text = std::string(trim(line.substr(sp2 + 1)));
      }
      return total;
    }
    if (line.empty()) return end_of_head(t) ? total : 0;
    if ((line.front() == ' ' || line.front() == '\t') && !t->hop_headers.empty()) {
      t->hop_headers.back().value += " ";
      t->hop_headers.back().value += trim(line);
      return total;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return total;
    t->hop_headers.push_back({lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    return total;
  }

  // false aborts the transfer (redirect limit exceeded).
  static bool end_of_head(Transfer* t) {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return true;  // interim response; the real one follows
    t->hop_status = code;
    if (code >= 300 && code < 400 && t->spec.max_redirects > 0) {
      std::optional<std::string> target = redirect_target(t);
      if (target) {
        if (t->hops >= t->spec.max_redirects) {
          t->too_many_redirects = true;
          return false;
        }
        t->redirecting = true;
        t->redirect_target = std::move(*target);
        t->head_seen = true;
        return true;
      }
    }
    t->engine->publish_head(t->shared_from_this());
    return true;
  }

  // The Location of this response resolved against the URL it came from.
  static std::optional<std::string> redirect_target(Transfer* t) {
    const Header* location = nullptr;
    for (const Header& h : t->hop_headers)
      if (h.name == "location") location = &h;
    if (!location || location->value.empty()) return std::nullopt;
    char* base = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &base);
    CURLU* u = curl_url();
    std::optional<std::string> out;
    if (curl_url_set(u, CURLUPART_URL, base ? base : t->spec.url.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location->value.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
      char* full = nullptr;
      if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) out = full;
      curl_free(full);
    }
    curl_url_cleanup(u);
    // A Location that does not resolve fails at the next hop rather than being the answer.
    return out ? out : std::optional<std::string>(location->value);
  }

  static size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t total = size * n;
    if (t->redirecting) return total;  // the body of a redirect that is being followed
    Engine* self = t->engine;
    Deferred later;
    {
      std::lock_guard lock(self->mu_);
      if (t->cancelled) return CURL_WRITEFUNC_ERROR;
      if (t->buffer.size() >= kPauseAbove) {
        // libcurl keeps this data and hands it over again when the transfer resumes.
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      t->buffer.append(reinterpret_cast<const uint8_t*>(data), total);
      self->settle_read_locked(t->shared_from_this(), later);
    }
    for (auto& f : later) f();
    return total;
  }

  void resume(const TransferPtr& t) {
    if (t->easy) curl_easy_pause(t->easy, CURLPAUSE_CONT);
  }

  void release_easy(const TransferPtr& t) {
    if (t->easy) {
      curl_multi_remove_handle(multi_, t->easy);
      active_.erase(t->easy);
      curl_easy_cleanup(t->easy);
      t->easy = nullptr;
    }
    curl_slist_free_all(t->header_list);
    t->header_list = nullptr;
  }

  void drop(const TransferPtr& t) { release_easy(t); }

  void fail(const TransferPtr& t, std::string text) {
    Deferred later;
    {
      std::lock_guard lock(mu_);
      if (t->phase == Phase::Waiting) {
        t->phase = Phase::Failed;
        t->error = std::move(text);
        settle_send_locked(t, later);
      } else {
        t->body_error = std::move(text);
        t->done = true;
        settle_read_locked(t, later);
      }
    }
    for (auto& f : later) f();
  }

  void finish_hop(const TransferPtr& t, CURLcode rc) {
    if (t->private_jar) merge_private_jar(t->easy);
    if (rc == CURLE_OK && t->redirecting) {
      long status = t->hop_status;
      release_easy(t);
      t->hops++;
      apply_redirect(t->spec, status, t->redirect_target);
      return begin_hop(t);
    }
    std::string error;
    if (t->too_many_redirects)
      error = "Maximum (" + std::to_string(t->spec.max_redirects) + ") redirects followed";
    else if (rc != CURLE_OK)
      error = curl_error_text(rc, t->errbuf);
    if (rc == CURLE_OK && !t->head_seen) publish_head(t);
    release_easy(t);
    save_cookies();
    if (!error.empty()) return fail(t, std::move(error));
    Deferred later;
    {
      std::lock_guard lock(mu_);
      t->done = true;
      settle_read_locked(t, later);
    }
    for (auto& f : later) f();
  }

  void publish_head(const TransferPtr& t) {
    char* url = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    t->head_seen = true;
    Deferred later;
    {
      std::lock_guard lock(mu_);
      t->status = code;
      t->status_text = t->hop_status_text;
      t->final_url = url ? url : t->spec.url;
      t->headers = t->hop_headers;
      t->phase = Phase::Head;
      settle_send_locked(t, later);
    }
    for (auto& f : later) f();
  }

  // --- cookies (worker thread, except load at construction) ---

  void load_cookies() {
    if (cookie_file_.empty()) return;
    std::ifstream in(cookie_file_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || (line[0] == '#' && !line.starts_with("#HttpOnly_"))) continue;
      // A session cookie written by an older version ended with that run.
      if (is_session_cookie_line(line)) continue;
      curl_easy_setopt(jar_, CURLOPT_COOKIELIST, line.c_str());
    }
    saved_cookies_ = persistent_cookie_text();
  }

  // A cookie line of the jar (Netscape format: domain, subdomains, path, secure, expiry, name,
  // value) whose expiry is 0 lives only as long as the program, as in a browser.
  static bool is_session_cookie_line(std::string_view line) {
    size_t at = 0;
    for (int field = 0; field < 4; ++field) {
      at = line.find('\t', at);
      if (at == std::string_view::npos) return false;
      ++at;
    }
    const size_t end = line.find('\t', at);
    return end != std::string_view::npos && line.substr(at, end - at) == "0";
  }

  // The jar's cookies that outlive the program: what the cookie file keeps.
  std::string persistent_cookie_text() {
    std::string text;
    std::string all = cookie_text();
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      std::string_view line(all.data() + start, end - start);
      if (!is_session_cookie_line(line)) {
        text.append(line);
        text += '\n';
      }
      start = end + 1;
    }
    return text;
  }

  std::string cookie_text() {
    curl_slist* list = nullptr;
    curl_easy_getinfo(jar_, CURLINFO_COOKIELIST, &list);
    std::string text;
    for (curl_slist* p = list; p; p = p->next) {
      text += p->data;
      text += '\n';
    }
    curl_slist_free_all(list);
    return text;
  }

  void merge_private_jar(CURL* easy) {
    curl_slist* list = nullptr;
    curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
    for (curl_slist* p = list; p; p = p->next) curl_easy_setopt(jar_, CURLOPT_COOKIELIST, p->data);
    curl_slist_free_all(list);
  }

  void save_cookies() {
    if (cookie_file_.empty()) return;
    std::string text = persistent_cookie_text();
    if (text == saved_cookies_) return;
    make_private_dirs(cookie_file_.parent_path());
    write_file_atomically(cookie_file_, "# Netscape HTTP Cookie File\n" + text);
    saved_cookies_ = std::move(text);
  }

  std::filesystem::path cookie_file_;
  HttpUrlCheck check_url_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  CURL* jar_ = nullptr;
  std::string saved_cookies_;
  std::map<CURL*, TransferPtr> active_;  // worker only

  std::mutex mu_;
  bool stop_ = false;
  uint64_t next_id_ = 1;
  std::map<uint64_t, TransferPtr> requests_;
  std::map<uint64_t, TransferPtr> bodies_;
  std::deque<std::function<void()>> tasks_;
  std::thread worker_;
};

std::optional<uint64_t> rid_of(const json& args) {
  if (!args.is_object() || !args.contains("rid")) return std::nullopt;
  return whole_number(args["rid"]);
}

class HttpPlugin final : public Plugin {
 public:
  explicit HttpPlugin(HttpPluginOptions options) : options_(std::move(options)) {}

  std::string_view name() const override { return "http"; }

  void init(const PluginEnv& env) override {
    HttpUrlCheck check = options_.check_url;
#ifdef KVX_HTTP_WITH_CONTEXT
    if (!check && env.context) {
      const AppContext* ctx = env.context;
      check = [ctx](std::string_view url) { return check_http_url(*ctx, url); };
    }
#endif
    if (!check) check = check_http_scheme;
    std::filesystem::path cookie_file;
    if (!env.app_data_dir.empty()) cookie_file = env.app_data_dir / kHttpCookieFileName;
    check_ = check;
    engine_ = std::make_unique<Engine>(std::move(cookie_file), std::move(check));
  }

  bool handle(PluginCall call) override {
    const ResponderPtr& r = call.responder;
    if (!engine_) init(PluginEnv{});
    try {
      if (call.command == "fetch") {
        RequestSpec spec = parse_client_config(call.args);
        if (auto refused = check_(spec.url)) {
          r->reject(*refused);
          return true;
        }
        r->resolve_json(std::to_string(engine_->start(std::move(spec))));
        return true;
      }
      bool send = call.command == "fetch_send", read = call.command == "fetch_read_body",
           cancel = call.command == "fetch_cancel", cancel_body = call.command == "fetch_cancel_body";
      if (!send && !read && !cancel && !cancel_body) return false;
      auto rid = rid_of(call.args);
      if (!rid) {
        r->reject("invalid args: rid must be a request id");
        return true;
      }
      if (send) engine_->send(*rid, r);
      else if (read) engine_->read(*rid, r);
      else engine_->cancel(*rid, cancel_body, r);
    } catch (const std::exception& e) {
      r->reject(e.what());
    }
    return true;
  }

 private:
  HttpPluginOptions options_;
  HttpUrlCheck check_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace

std::optional<std::string> check_http_scheme(std::string_view url) {
  std::string head = lower(url.substr(0, 8));
  if (head.starts_with("http://") || head.starts_with("https://")) return std::nullopt;
  return "url not allowed on the configured scope: " + std::string(url);
}

std::unique_ptr<Plugin> make_http_plugin() { return make_http_plugin(HttpPluginOptions{}); }

std::unique_ptr<Plugin> make_http_plugin(HttpPluginOptions options) {
  return std::make_unique<HttpPlugin>(std::move(options));
}

}  // namespace kvx::shell
