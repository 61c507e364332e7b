// The HTTP client plugin driven through its five commands against local servers on 127.0.0.1.

#include <httplib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "shell/core/http/http_plugin.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using kvx::shell::Plugin;
using kvx::shell::PluginCall;
using kvx::shell::PluginEnv;

// Plays the part of the page: it sends commands to the plugin and checks the answers against HTTP
// servers run by the test itself. Each command gets a TestResponder, which turns the plugin's
// callback into a future holding one Answer; kind None is left for a wait that timed out. A
// request takes three steps in fixed order: fetch checks the configuration and gives an id,
// fetch_send spends that id and returns the head with a new id for the body, and fetch_read_body
// is repeated until a chunk marks the end.
struct Answer {
  enum Kind { Json, Bytes, Error, None } kind = None;
  std::string text;
  std::vector<uint8_t> bytes;
};

// Held by shared_ptr, so it lives as long as either the caller or the plugin needs it. future()
// may be called once per responder, because a promise hands out its future a single time.
class TestResponder final : public kvx::shell::Responder {
 public:
  std::future<Answer> future() { return promise_.get_future(); }
  void resolve_json(std::string text) override { settle({Answer::Json, std::move(text), {}}); }
  void resolve_bytes(std::vector<uint8_t> bytes) override { settle({Answer::Bytes, {}, std::move(bytes)}); }
  void reject(std::string text) override { settle({Answer::Error, std::move(text), {}}); }

 private:
  void settle(Answer a) {
    // Only the first answer is kept. The atomic exchange decides which one that is even if two
    // threads answer together; a second set_value would throw.
    if (!answered_.exchange(true)) promise_.set_value(std::move(a));
  }
  std::promise<Answer> promise_;
  std::atomic<bool> answered_{false};
};

class Client {
 public:
  // Each Client makes and initialises a plugin of its own. The cookie test uses this to stand for
  // a program restart: a second Client starts with nothing but what the first left in data_dir.
  explicit Client(const std::filesystem::path& data_dir = {}) : plugin_(kvx::shell::make_http_plugin()) {
    PluginEnv env;
    env.app_data_dir = data_dir;
    plugin_->init(env);
  }

  std::future<Answer> call_async(std::string_view command, const json& args) {
    auto r = std::make_shared<TestResponder>();
    // The future is taken before the plugin sees the call, so it does not matter whether the
    // answer comes during handle or later from another thread.
    auto f = r->future();
    bool known = plugin_->handle(PluginCall{command, args, "main", r});
    EXPECT_TRUE(known) << command;
    return f;
  }

  static Answer wait(std::future<Answer>& f) {
    // 20 seconds is longer than the 10 seconds (1000 turns of 10 ms) for which the stalling
    // handlers hold a request, so a slow handler is not mistaken for a lost answer. get() empties
    // the future, so each one can be waited for once.
    if (f.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    return f.get();
  }

  Answer call(std::string_view command, const json& args) {
    auto f = call_async(command, args);
    return wait(f);
  }

  Plugin& plugin() { return *plugin_; }

  // Returns 0 when the plugin refuses the configuration; request takes 0 as a refusal and goes no
  // further.
  uint64_t fetch(const json& config) {
    Answer a = call("fetch", {{"clientConfig", config}});
    EXPECT_EQ(a.kind, Answer::Json) << a.text;
    return a.kind == Answer::Json ? std::stoull(a.text) : 0;
  }

  // The head of the response, or {"error": text}.
  json send(uint64_t rid) {
    // A successful send spends rid. The "rid" inside the returned head is a different id and
    // belongs to the body.
    Answer a = call("fetch_send", {{"rid", rid}});
    if (a.kind == Answer::Error) return {{"error", a.text}};
    EXPECT_EQ(a.kind, Answer::Json);
    return json::parse(a.text);
  }

  // Joins the chunks of a body. The last byte of each answer is a mark, not data: 0 means more may
  // follow, 2 means this was the last chunk, and an answer made of the single byte 1 means the end
  // without data. So "hello world" may come as its 11 bytes plus 2, or as 11 bytes plus 0 followed
  // by a lone 1.
  std::string read_all(uint64_t body_rid) {
    std::string body;
    for (;;) {
      Answer a = call("fetch_read_body", {{"rid", body_rid}});
      // An empty answer would have no mark, and back() on an empty vector is undefined, so it is
      // turned away first.
      if (a.kind != Answer::Bytes || a.bytes.empty()) {
        ADD_FAILURE() << "body read failed: " << a.text;
        return body;
      }
      // This cannot be confused with content: a data byte 1 is followed by its mark and so makes
      // an answer of two bytes.
      if (a.bytes.size() == 1 && a.bytes[0] == 1) return body;
      uint8_t mark = a.bytes.back();
      EXPECT_TRUE(mark == 0 || mark == 2) << "a chunk ends with byte 0, or 2 when it is the last";
      body.append(a.bytes.begin(), a.bytes.end() - 1);
      if (mark == 2) return body;
    }
  }

  struct Result {
    json head;
    std::string body;
    std::string error() const { return head.value("error", ""); }
  };

  // Runs the whole sequence. The body is read only when the head carries no error, because an
  // error head has no "rid" to read from.
  Result request(const json& config) {
    Result r;
    uint64_t rid = fetch(config);
    if (!rid) return {{{"error", "fetch refused"}}, {}};
    r.head = send(rid);
    if (!r.head.contains("error")) r.body = read_all(r.head["rid"].get<uint64_t>());
    return r;
  }

 private:
  std::unique_ptr<Plugin> plugin_;
};

class Server {
 public:
  Server() {
    // Some handlers block their thread on purpose, and the parallel test holds 16 at once. The
    // pool must be larger than that, or waiting requests would keep others from arriving.
    svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The client keeps connections open; a short keep-alive lets the server stop quickly.
    svr.set_keep_alive_timeout(1);
  }
  void start() {
    // Binding to any free port avoids clashes between tests. It happens on the calling thread, so
    // port is known before start returns and url can be used.
    port = svr.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { svr.listen_after_bind(); });
    while (!svr.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Server() {
    // stop makes listen_after_bind return, and only then can the join finish. Destroying a thread
    // that is still joinable would end the program; joinable is false if start was never called.
    svr.stop();
    if (thread.joinable()) thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server svr;
  int port = 0;
  std::thread thread;
};

// Lets a test compare bodies of many megabytes without sending them back: the echo handler hashes
// what arrived and the test hashes what it sent. The multiplication wraps modulo 2^64, as unsigned
// arithmetic does.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Makes test data in which lost, repeated or swapped blocks show up. i * 7 alone would repeat
// every 256 bytes; the i / 251 term shifts it, so byte 0 is 0 but byte 256 is (1792 + 1) & 255 =
// 1. The sequence repeats only after 32128 bytes, which is not a usual block size.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: the 7 bytes of "payload" give 4 * ((7 +
  // 2) / 3) = 12. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own
  // terminator, and does not count it in n.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Echoes what arrived: method, body size and hash, and every header line as received.
void echo(const httplib::Request& req, httplib::Response& res) {
  json headers = json::array();
  for (const auto& [k, v] : req.headers) {
    // httplib adds these entries to the request itself; they were never on the wire and would
    // spoil checks of what the client sent.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    headers.push_back({k, v});
  }
  json j = {{"method", req.method}, {"size", req.body.size()}, {"hash", fnv1a(req.body)}, {"headers", headers}};
  // Larger bodies are judged by size and hash alone. The limit also keeps the binary test patterns
  // out of the JSON, since dump throws on text that is not valid UTF-8.
  if (req.body.size() < 256) j["body"] = req.body;
  res.set_content(j.dump(), "application/json");
}

// Values of one request header (any case) in an echo answer.
std::vector<std::string> header_values(const json& echoed, std::string_view name) {
  // All matches are returned, not just the first, so that tests can check how many lines of one
  // name arrived. The name asked for must be in lower case, because only the received names are
  // converted.
  std::vector<std::string> out;
  for (const auto& h : echoed["headers"]) {
    std::string k = h[0].get<std::string>();
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
    if (k == name) out.push_back(h[1].get<std::string>());
  }
  return out;
}

// A header list as the page sends it: [[name, value], ...].
json hdrs(std::initializer_list<std::pair<std::string, std::string>> list) {
  // A list of pairs and not an object, because a name may occur twice, as "cookie" does in the
  // cookie test.
  json out = json::array();
  for (const auto& [k, v] : list) out.push_back(json::array({k, v}));
  return out;
}

std::vector<std::pair<std::string, std::string>> pairs(const json& head) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& h : head["headers"]) out.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
  return out;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.svr;
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1");
      res.set_header("Set-Cookie", "b=2");
      res.set_header("X-Custom", "Value");
      res.set_content("hello world", "text/plain");
    });
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Patch("/echo", echo);
    s.Options("/echo", echo);
    s.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // Counts down one step per redirect: /chain/3 leads through /chain/2 and /chain/1 to
      // /chain/0, which answers 200 after three redirects.
      int n = std::stoi(req.matches[1]);
      if (n == 0) return res.set_content("end", "text/plain");
      res.status = 302;
      res.set_header("Location", "/chain/" + std::to_string(n - 1));
      res.set_content("moved", "text/plain");
    });
    auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.get_param_value("code"));
      std::string to = req.get_param_value("to");
      // The address is built when a request arrives, not when the route is set up, because the
      // port is unknown until server.start(). Without a "to" parameter the redirect leads to this
      // server's own /echo.
      res.set_header("Location", to.empty() ? server.url("/echo") : to);
    };
    for (const char* path : {"/redirect"}) {
      s.Get(path, redirect);
      s.Post(path, redirect);
      s.Put(path, redirect);
      s.Delete(path, redirect);
    }
    server.start();
  }

  // Ends the waiting loops in the stalling handlers. Otherwise the server's destructor, which
  // joins its threads, could be held up for as long as 10 seconds.
  void TearDown() override { release = true; }

  json get(const std::string& path) { return {{"method", "GET"}, {"url", server.url(path)}, {"headers", json::array()}}; }

  // Lets stalled handlers finish; outlives the server.
  std::atomic<bool> release{false};
  Server server;
  Client client;
};

TEST_F(HttpClientTest, AnswersStatusHeadersAndBody) {
  auto r = client.request(get("/hello"));
  ASSERT_EQ(r.error(), "");
  EXPECT_EQ(r.head["status"], 200);
  EXPECT_EQ(r.head["statusText"], "OK");
  EXPECT_EQ(r.head["url"], server.url("/hello"));
  EXPECT_EQ(r.body, "hello world");
  auto hs = pairs(r.head);
  // Repeated names stay separate pairs; names are lower case.
  EXPECT_EQ(std::count(hs.begin(), hs.end(), std::pair<std::string, std::string>("set-cookie", "a=1")), 1);
  EXPECT_EQ(std::count(hs.begin(), hs.end(), std::pair<std::string, std::string>("set-cookie", "b=2")), 1);
  EXPECT_EQ(std::count(hs.begin(), hs.end(), std::pair<std::string, std::string>("x-custom", "Value")), 1);

  // HEAD uses the no-body mode: the body ends at once even though the server names a length.
  json head = get("/hello");
  head["method"] = "HEAD";
  auto h = client.request(head);
  ASSERT_EQ(h.error(), "");
  EXPECT_EQ(h.head["status"], 200);
  EXPECT_EQ(h.body, "");
}

TEST_F(HttpClientTest, RedirectLimits) {
  struct Case {
    const char* path;
    json limit;
    int status;
    const char* final_path;
    const char* error;
  };
  // A limit of 0 means the redirect is not followed and the 302 itself is the answer. A limit of 2
  // allows exactly two steps, so /chain/2 arrives and /chain/3 fails. With null the plugin's
  // default applies, which has to allow at least three.
  const Case cases[] = {
      {"/chain/3", 0, 302, "/chain/3", ""},
      {"/chain/2", 2, 200, "/chain/0", ""},
      {"/chain/3", 2, 0, "", "Maximum (2) redirects followed"},
      {"/chain/3", nullptr, 200, "/chain/0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + c.limit.dump());
    json cfg = get(c.path);
    cfg["maxRedirections"] = c.limit;
    auto r = client.request(cfg);
    if (*c.error) {
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(r.head["status"], c.status);
    EXPECT_EQ(r.head["url"], server.url(c.final_path));
    if (c.status == 302) {
      auto hs = pairs(r.head);
      // The Location header is passed on as the server wrote it, relative and not resolved against
      // the URL.
      EXPECT_EQ(std::count(hs.begin(), hs.end(), std::pair<std::string, std::string>("location", "/chain/2")), 1);
    }
  }
}

TEST_F(HttpClientTest, RedirectMethodChanges) {
  struct Case {
    int code;
    const char* method;
    const char* expect_method;
    bool keeps_body;
  };
  // 301 and 302 turn a POST into a GET but leave a PUT alone, 303 turns both PUT and DELETE into
  // GET, and 307 and 308 change nothing.
  const Case cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "PUT", "GET", false},
      {303, "DELETE", "GET", false}, {307, "POST", "POST", true}, {308, "PUT", "PUT", true},
      {301, "PUT", "PUT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.method);
    json cfg = {{"method", c.method},
                {"url", server.url("/redirect?code=" + std::to_string(c.code))},
                {"headers", hdrs({{"content-type", "text/plain"}})},
                {"data", base64("payload")}};
    auto r = client.request(cfg);
    ASSERT_EQ(r.error(), "");
    ASSERT_EQ(r.head["status"], 200);
    json echoed = json::parse(r.body);
    EXPECT_EQ(echoed["method"], c.expect_method);
    EXPECT_EQ(echoed["body"], c.keeps_body ? "payload" : "");
    // When the body is dropped, the content-type that described it must go too.
    EXPECT_EQ(header_values(echoed, "content-type").size(), c.keeps_body ? 1u : 0u);
  }
}

TEST_F(HttpClientTest, CredentialsAreDroppedWhenTheOriginChanges) {
  // Same host, different port: that alone makes another origin.
  Server other;
  other.svr.Get("/echo", echo);
  other.start();
  struct Case {
    std::string target;
    bool keeps_credentials;
  };
  const Case cases[] = {{server.url("/echo"), true}, {other.url("/echo"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The target is percent-encoded so that it travels as a single query value inside the first
    // URL.
    json cfg = get("/redirect?code=307&to=" + httplib::detail::encode_query_param(c.target));
    // x-keep is the control: it must arrive in both cases, which shows that only the credentials
    // are removed and not every header.
    cfg["headers"] = hdrs({{"authorization", "Bearer secret"}, {"cookie", "sid=1"}, {"x-keep", "yes"}});
    auto r = client.request(cfg);
    ASSERT_EQ(r.error(), "");
    json echoed = json::parse(r.body);
    EXPECT_EQ(header_values(echoed, "authorization").size(), c.keeps_credentials ? 1u : 0u);
    EXPECT_EQ(header_values(echoed, "cookie").size(), c.keeps_credentials ? 1u : 0u);
    EXPECT_EQ(header_values(echoed, "x-keep"), std::vector<std::string>{"yes"});
  }
}

TEST_F(HttpClientTest, SendsHeadersAsGivenAndNoneOfItsOwn) {
  // 2 MB is above libcurl's threshold for asking "Expect: 100-continue".
  std::string body = pattern(2 << 20);
  // The empty origin must not be sent at all, and the content-length of 5 is deliberately wrong
  // for a body of 2097152 bytes.
  json cfg = {{"method", "POST"},
              {"url", server.url("/echo")},
              {"headers", hdrs({{"origin", ""}, {"x-one", "1"}, {"x-empty", ""}, {"content-length", "5"}})},
              {"data", base64(body)}};
  auto r = client.request(cfg);
  ASSERT_EQ(r.error(), "");
  json echoed = json::parse(r.body);
  EXPECT_EQ(echoed["size"], body.size());
  EXPECT_EQ(echoed["hash"], fnv1a(body));
  // Left to itself, libcurl gives a POST a form content-type, and a large one an Expect line. The
  // plugin has to suppress both, since the page did not ask for them.
  for (const char* absent : {"origin", "referer", "user-agent", "expect", "content-type", "sec-fetch-mode"})
    EXPECT_TRUE(header_values(echoed, absent).empty()) << absent;
  EXPECT_EQ(header_values(echoed, "x-one"), std::vector<std::string>{"1"});
  // The length is the body's own, not the stale one the page passed.
  EXPECT_EQ(header_values(echoed, "content-length"), std::vector<std::string>{std::to_string(body.size())});

  // The method goes out as given; the body may also come as a list of byte values.
  json patch = {{"method", "PATCH"}, {"url", server.url("/echo")}, {"headers", json::array()}, {"data", {104, 105}}};
  auto p = client.request(patch);
  ASSERT_EQ(p.error(), "");
  EXPECT_EQ(json::parse(p.body)["method"], "PATCH");
  EXPECT_EQ(json::parse(p.body)["body"], "hi");
}

TEST_F(HttpClientTest, RefusesUnsafeInput) {
  struct Case {
    const char* what;
    json patch;
    const char* error;
    const char* never_echoed;
  };
  // An empty never_echoed means that there is nothing to look for. Where it is set, the error may
  // name the header but must not repeat its value.
  const Case cases[] = {
      {"file URL", {{"url", "file:///etc/passwd"}}, "url not allowed on the configured scope: file:///etc/passwd", ""},
      {"ftp URL", {{"url", "ftp://127.0.0.1/x"}}, "url not allowed on the configured scope: ftp://127.0.0.1/x", ""},
      {"CR/LF in a value", {{"headers", hdrs({{"x-a", "v\r\nX-Injected: 1"}})}}, "Invalid header value for x-a", "Injected"},
      {"NUL in a value", {{"headers", hdrs({{"x-a", std::string("v\0w", 3)}})}}, "Invalid header value for x-a", ""},
      {"name not a token", {{"headers", hdrs({{"bad name", "v"}})}}, "Invalid header name", ""},
      {"method not a token", {{"method", "GET /x HTTP/1.1\r\n"}}, "Invalid HTTP method", ""},
      {"byte out of range", {{"data", {1, 256}}}, "invalid args: data must be a list of byte values", ""},
      {"bad base64", {{"data", "!!!!"}}, "Invalid request body: malformed base64", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json cfg = get("/echo");
    // merge_patch replaces the named member whole, arrays included, and leaves the rest of a valid
    // GET in place, so each case has one thing wrong.
    cfg.merge_patch(c.patch);
    // Called directly because Client::fetch expects success. The refusal must come from fetch
    // itself, before an id is given out.
    Answer a = client.call("fetch", {{"clientConfig", cfg}});
    ASSERT_EQ(a.kind, Answer::Error);
    EXPECT_EQ(a.text, c.error);
    if (*c.never_echoed) {
      EXPECT_EQ(a.text.find(c.never_echoed), std::string::npos);
    }
  }

  // A redirect may not lead out of http and https either.
  auto r = client.request(get("/redirect?code=302&to=file:///etc/passwd"));
  // This address is known only once the server has answered, so the refusal comes from fetch_send
  // and not from fetch, with the same text.
  EXPECT_EQ(r.error(), "url not allowed on the configured scope: file:///etc/passwd");
}

TEST_F(HttpClientTest, TransferErrorsCarryLibcurlTextButNotTheQuery) {
  // A port that was just free: the connection is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0, so the kernel picks a free port. getsockname then tells which one, and
  // closing the socket leaves nobody listening there.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/p?token=hunter2";
  auto r = client.request({{"method", "GET"}, {"url", url}, {"headers", json::array()}});
  EXPECT_NE(r.error().find("Couldn't connect to server"), std::string::npos) << r.error();
  // The query may hold secrets, so the message must not contain it even though the request failed
  // at that URL.
  EXPECT_EQ(r.error().find("hunter2"), std::string::npos) << r.error();
}

TEST_F(HttpClientTest, IdsAreCheckedAndNeverReused) {
  uint64_t a = client.fetch(get("/hello"));
  uint64_t b = client.fetch(get("/hello"));
  // fetch only registers a request. Both ids stay valid until sent, and b is used further down,
  // after a has been finished.
  EXPECT_GT(b, a);
  json head = client.send(a);
  uint64_t body = head["rid"].get<uint64_t>();
  EXPECT_NE(body, a);
  EXPECT_NE(body, b);
  // The first send used up a; sending it again is an error and not a second request.
  EXPECT_EQ(client.send(a)["error"], "Unknown request id " + std::to_string(a));
  client.read_all(body);
  EXPECT_EQ(client.call("fetch_read_body", {{"rid", body}}).text, "Unknown request id " + std::to_string(body));
  EXPECT_EQ(client.call("fetch_cancel", {{"rid", 424242}}).text, "Unknown request id 424242");
  // A missing id is reported as a bad argument, unlike a well-formed id that nobody holds.
  EXPECT_EQ(client.call("fetch_send", json::object()).text, "invalid args: rid must be a request id");
  uint64_t c = client.fetch(get("/hello"));
  // Greater than the body's id as well: requests and bodies draw from one rising sequence, so a
  // finished id does not come back for something else.
  EXPECT_GT(c, body);
  client.read_all(client.send(b)["rid"].get<uint64_t>());
  client.read_all(client.send(c)["rid"].get<uint64_t>());

  auto r = std::make_shared<TestResponder>();
  json none = json::object();
  // Goes to the plugin directly because call_async expects every command to be known. For a
  // foreign name handle returns false.
  EXPECT_FALSE(client.plugin().handle(PluginCall{"fetch_everything", none, "main", r}));
}

TEST_F(HttpClientTest, ABodyThatHasArrivedWholeEndsWithItsLastChunk) {
  // Whether the transfer has finished when the read comes is up to the network: a small answer is
  // asked for again until one has (nearly always the first).
  Answer first;
  uint64_t body = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    json head = client.send(client.fetch(get("/hello")));
    ASSERT_EQ(head["status"], 200);
    body = head["rid"].get<uint64_t>();
    first = client.call("fetch_read_body", {{"rid", body}});
    ASSERT_EQ(first.kind, Answer::Bytes) << first.text;
    // For this answer that means 12 bytes: the 11 of "hello world" and the mark 2. Leaving the
    // loop here keeps first and body for the checks below.
    if (first.bytes.size() > 1 && first.bytes.back() == 2) break;
    // The body did not come whole, so the rest is read to its end, which frees the id before the
    // next attempt.
    client.read_all(body);
  }
  ASSERT_EQ(first.bytes.back(), 2) << "no body was answered whole in one read";
  EXPECT_EQ(std::string(first.bytes.begin(), first.bytes.end() - 1), "hello world");
  // Nothing more to read: the id is freed with the last chunk.
  EXPECT_EQ(client.call("fetch_read_body", {{"rid", body}}).text, "Unknown request id " + std::to_string(body));
}

TEST_F(HttpClientTest, CancelFailsPendingCallsAndFreesTheId) {
  server.svr.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    // Holds back the headers until TearDown sets release, or for 10 seconds at most, so the
    // fetch_send below is sure to be still waiting when it is cancelled.
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  server.svr.Get("/drip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      // The first call, at offset 0, sends 64 KiB. The next one, at offset 65536, sends nothing
      // and waits, which leaves the body open in the middle.
      if (offset == 0) {
        std::string first(64 * 1024, 'x');
        return sink.write(first.data(), first.size());
      }
      for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
      sink.done();
      return true;
    });
  });

  // Before the headers: the pending fetch_send fails.
  uint64_t rid = client.fetch(get("/stall"));
  auto pending = client.call_async("fetch_send", {{"rid", rid}});
  // Gives the request time to get under way, so that the cancel meets a running transfer.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(client.call("fetch_cancel", {{"rid", rid}}).kind, Answer::Json);
  Answer sent = Client::wait(pending);
  EXPECT_EQ(sent.kind, Answer::Error);
  EXPECT_EQ(sent.text, "Request cancelled");
  // Cancelling frees the id as well, so a later send finds nothing under it.
  EXPECT_EQ(client.send(rid)["error"], "Unknown request id " + std::to_string(rid));

  // Mid-body: the pending read fails.
  json head = client.send(client.fetch(get("/drip")));
  ASSERT_EQ(head["status"], 200);
  uint64_t body = head["rid"].get<uint64_t>();
  Answer first = client.call("fetch_read_body", {{"rid", body}});
  ASSERT_EQ(first.kind, Answer::Bytes);
  EXPECT_GT(first.bytes.size(), 1u);
  std::string got(first.bytes.begin(), first.bytes.end() - 1);
  // Everything the server has sent must be taken first. If a byte were left, the next read would
  // be answered with it at once and there would be no pending read to cancel.
  while (got.size() < 64 * 1024) {
    Answer more = client.call("fetch_read_body", {{"rid", body}});
    ASSERT_EQ(more.kind, Answer::Bytes);
    got.append(more.bytes.begin(), more.bytes.end() - 1);
  }
  auto read = client.call_async("fetch_read_body", {{"rid", body}});
  std::this_thread::sleep_for(50ms);
  // Takes the id of the body, whereas fetch_cancel above took the id given by fetch.
  EXPECT_EQ(client.call("fetch_cancel_body", {{"rid", body}}).kind, Answer::Json);
  Answer r = Client::wait(read);
  EXPECT_EQ(r.kind, Answer::Error);
  EXPECT_EQ(r.text, "Request cancelled");
  EXPECT_EQ(client.call("fetch_read_body", {{"rid", body}}).text, "Unknown request id " + std::to_string(body));
}

TEST_F(HttpClientTest, TenMegabytesEachWayArriveIntact) {
  const std::string big = pattern(10 << 20);
  // The handler refers to big without copying it, which works because big outlives every request
  // of this test.
  server.svr.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  json head = client.send(client.fetch(get("/big")));
  ASSERT_EQ(head["status"], 200);
  // Read late: the unread body piles up first.
  std::this_thread::sleep_for(300ms);
  std::string body = client.read_all(head["rid"].get<uint64_t>());
  EXPECT_EQ(body.size(), big.size());
  EXPECT_TRUE(body == big);

  auto up = client.request({{"method", "PUT"}, {"url", server.url("/echo")}, {"headers", json::array()},
                            {"data", base64(big)}});
  ASSERT_EQ(up.error(), "");
  json echoed = json::parse(up.body);
  EXPECT_EQ(echoed["size"], big.size());
  EXPECT_EQ(echoed["hash"], fnv1a(big));
}

// The most a loopback connection buffers between a sender and a reader that has stopped: the
// largest receive and send buffers the kernel grows a socket's to (the third field of each).
size_t socket_buffering_max() {
  auto largest = [](const char* file, size_t fallback) {
    std::ifstream in(file);
    size_t low = 0, normal = 0, high = 0;
    // The kernel lists the minimum, default and maximum in this order. If the file cannot be read,
    // the fallback is used instead.
    return in >> low >> normal >> high ? high : fallback;
  };
  return largest("/proc/sys/net/ipv4/tcp_rmem", size_t{6} << 20) + largest("/proc/sys/net/ipv4/tcp_wmem", size_t{4} << 20);
}

TEST_F(HttpClientTest, AnUnreadBodyPausesTheTransferUntilThePageReads) {
  // Without the pause the whole body would be sent: more than the client's own limit (16 MiB)
  // and all the sockets can hold together.
  const size_t held_at_most = (size_t{16} << 20) + socket_buffering_max() + (size_t{1} << 20);
  // 16 MiB beyond what client and sockets can hold, so a transfer that never paused would clearly
  // pass the mark. With the fallback sizes, held_at_most is 16 + 6 + 4 + 1 = 27 MiB and the total
  // 43 MiB.
  const size_t kTotal = held_at_most + (size_t{16} << 20);
  const std::string body = pattern(kTotal);
  // Atomic because the server's thread adds to it while the test reads it.
  std::atomic<size_t> sent{0};
  server.svr.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= kTotal) {
        sink.done();
        return true;
      }
      size_t n = std::min<size_t>(size_t{256} << 10, kTotal - offset);
      // A failed write means the connection is gone; returning false ends the response. sent grows
      // only after a write succeeds, so it also counts bytes still waiting in socket buffers.
      if (!sink.write(body.data() + offset, n)) return false;
      sent += n;
      return true;
    });
  });
  json head = client.send(client.fetch(get("/endless")));
  ASSERT_EQ(head["status"], 200);
  // Long enough for the transfer to fill every buffer and come to rest; on a slower run less is
  // sent, which cannot fail the check.
  std::this_thread::sleep_for(700ms);
  // What the client holds unread plus what the sockets buffer; without the pause it would be all.
  EXPECT_LT(sent.load(), held_at_most) << "the transfer went on while nothing was read";

  uint64_t rid = head["rid"].get<uint64_t>();
  std::string got;
  size_t largest = 0;
  // The same protocol as in read_all, written out here because the size of each chunk is needed
  // too.
  for (;;) {
    Answer a = client.call("fetch_read_body", {{"rid", rid}});
    ASSERT_EQ(a.kind, Answer::Bytes) << a.text;
    ASSERT_FALSE(a.bytes.empty());
    if (a.bytes.size() == 1 && a.bytes[0] == 1) break;
    ASSERT_TRUE(a.bytes.back() == 0 || a.bytes.back() == 2);
    largest = std::max(largest, a.bytes.size() - 1);
    got.append(a.bytes.begin(), a.bytes.end() - 1);
    if (a.bytes.back() == 2) break;
  }
  EXPECT_EQ(got.size(), kTotal) << "the transfer resumes once the page reads";
  EXPECT_TRUE(got == body);
  // Chunks are large (few round trips to the page) but bounded.
  EXPECT_LE(largest, size_t{8} << 20);
  // At least one chunk must hold 4 MiB or more, which shows that the piled-up data is handed over
  // in bulk.
  EXPECT_GE(largest, size_t{4} << 20);
}

TEST_F(HttpClientTest, ManyTransfersRunAtOnce) {
  constexpr int kCount = 16;
  std::atomic<int> arrived{0};
  // Each answer waits until all requests have arrived: transfers run one after another would
  // never get there and answer "serial".
  server.svr.Get(R"(/gate/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    ++arrived;
    bool all = false;
    // The loop condition also stores the result: all becomes true as soon as the count is reached,
    // and stays false if 10 seconds pass first.
    for (int i = 0; i < 1000 && !(all = arrived >= kCount); ++i) std::this_thread::sleep_for(10ms);
    res.set_content(std::string(all ? "parallel " : "serial ") + req.matches[1].str(), "text/plain");
  });
  std::vector<uint64_t> rids;
  for (int i = 0; i < kCount; ++i) rids.push_back(client.fetch(get("/gate/" + std::to_string(i))));
  std::vector<std::future<Answer>> heads;
  // The sends are started without waiting for any of them. Waiting inside this loop would leave
  // the first request at the gate alone.
  for (uint64_t rid : rids) heads.push_back(client.call_async("fetch_send", {{"rid", rid}}));
  for (int i = 0; i < kCount; ++i) {
    Answer a = Client::wait(heads[i]);
    ASSERT_EQ(a.kind, Answer::Json) << a.text;
    // Each answer carries the number from its own URL, so answers handed to the wrong request
    // would show up as well.
    EXPECT_EQ(client.read_all(json::parse(a.text)["rid"].get<uint64_t>()), "parallel " + std::to_string(i));
  }
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvx-http-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and not c_str().
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

TEST(HttpCookies, ExactlyOneCookieLineAndAPrivateFile) {
  Server server;
  server.svr.Get("/echo", echo);
  server.svr.Get("/set", [](const httplib::Request& req, httplib::Response& res) {
    // The parameter arrives decoded, so c=engine%3D1 sets "engine=1". Max-Age gives the cookie a
    // lifetime beyond the program, which is what gets it into the file.
    res.set_header("Set-Cookie", req.get_param_value("c") + "; Path=/; Max-Age=3600");
    res.set_content("set", "text/plain");
  });
  server.svr.Get("/session", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sess=9; Path=/");  // no expiry: ends with the program
    res.set_content("set", "text/plain");
  });
  server.start();
  TempDir dir;
  // A link planted at the temporary name must not be written through.
  auto victim = dir.path / "victim";
  { std::ofstream(victim) << "keep"; }
  std::filesystem::create_symlink(victim, dir.path / (std::string(kvx::shell::kHttpCookieFileName) + ".tmp"));
  auto get = [&](const std::string& path, json headers) {
    return json{{"method", "GET"}, {"url", server.url(path)}, {"headers", std::move(headers)}};
  };
  auto cookies_at_echo = [&](Client& c, json headers) {
    auto r = c.request(get("/echo", std::move(headers)));
    EXPECT_EQ(r.error(), "");
    // Returns one entry per Cookie line received, so comparing with a list of one also proves that
    // there was no second line.
    return header_values(json::parse(r.body), "cookie");
  };

  {
    // Lives only in this block. The file is examined after the client is gone, and the later
    // client then starts from that file alone.
    Client client(dir.path);
    ASSERT_EQ(client.request(get("/set?c=engine%3D1", json::array())).error(), "");
    // The page's own Cookie pairs go out as one line, with nothing added by the engine.
    EXPECT_EQ(cookies_at_echo(client, hdrs({{"cookie", "page=2"}, {"cookie", "more=3"}})),
              std::vector<std::string>{"page=2; more=3"});
    EXPECT_EQ(cookies_at_echo(client, json::array()), std::vector<std::string>{"engine=1"});
    ASSERT_EQ(client.request(get("/session", json::array())).error(), "");
    const auto both = cookies_at_echo(client, json::array());
    ASSERT_EQ(both.size(), 1u);
    // The order of the cookies within the line is not fixed, so each is searched for separately.
    EXPECT_NE(both[0].find("sess=9"), std::string::npos);
    // A cookie set on a request that carried the page's Cookie line still reaches the jar.
    ASSERT_EQ(client.request(get("/set?c=late%3D4", hdrs({{"cookie", "page=2"}}))).error(), "");
    auto line = cookies_at_echo(client, json::array());
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NE(line[0].find("engine=1"), std::string::npos);
    EXPECT_NE(line[0].find("late=4"), std::string::npos);
  }
  std::ifstream victim_in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim_in), {}), "keep");

  auto file = dir.path / kvx::shell::kHttpCookieFileName;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Cookies can act as credentials, so only the owner may read the file.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  std::ifstream saved(file);
  const std::string saved_text(std::istreambuf_iterator<char>(saved), {});
  // Without an expiry the session cookie must stay in memory and never reach the disk.
  EXPECT_EQ(saved_text.find("sess"), std::string::npos) << saved_text;

  // A new client reads the file back; the session cookie ended with the first one.
  Client again(dir.path);
  auto line = cookies_at_echo(again, json::array());
  ASSERT_EQ(line.size(), 1u);
  EXPECT_NE(line[0].find("engine=1"), std::string::npos);
  EXPECT_EQ(line[0].find("sess=9"), std::string::npos);
}

TEST(HttpTls, VerifiesCertificatesUnlessTheRequestSaysOtherwise) {
  TempDir dir;
  auto cert = dir.path / "cert.pem", key = dir.path / "key.pem";
  // The certificate is self-signed and made out to localhost, while the request goes to 127.0.0.1.
  // So it fails on both counts, the issuer and the host name.
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
                    key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl command not available";
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  // Short timeouts keep idle connections from delaying the join at the end.
  tls.set_read_timeout(1, 0);
  tls.set_keep_alive_timeout(1);
  tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread th([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(1ms);

  Client client;
  json cfg = {{"method", "GET"}, {"url", "https://127.0.0.1:" + std::to_string(port) + "/"}, {"headers", json::array()}};
  auto refused = client.request(cfg);
  EXPECT_NE(refused.error().find("SSL"), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();

  // Both switches are needed, one for the unknown issuer and one for the name that does not match.
  cfg["danger"] = {{"acceptInvalidCerts", true}, {"acceptInvalidHostnames", true}};
  auto accepted = client.request(cfg);
  EXPECT_EQ(accepted.error(), "");
  EXPECT_EQ(accepted.body, "secure");
  // listen_after_bind returns only after stop, so joining first would wait for ever.
  tls.stop();
  th.join();
}

}  // namespace
