// The resolved command authority and the checks the shell makes with it.

#include <gtest/gtest.h>

#include <map>

#include "host/context/authority.h"
#include "test_support.h"

namespace kvx {
namespace {

// Checks the resolved authority of the compiled-in context and the answers the two run-time checks
// give from it. The first three tests share one context through this accessor and compare command
// keys, numbered scopes and per-grant entries with fixed tables. The last two build their own
// context for check_command and check_http_url, which return a refusal text, or nothing when the
// call may go ahead. The tables hang together: a nonzero scope number in an entry refers to the
// numbered scopes.
const Authority& acl() {
  // Static, so the context is built once, on the first call, and the returned reference stays
  // valid after the call ends.
  static const AppContext ctx = build_app_context();
  return *ctx.authority;
}

TEST(Authority, Totals) {
  std::map<std::string, int> per_plugin;
  for (const auto& c : acl().allowed()) {
    const std::string key(c.key);
    ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
    // Position 7 is just past "plugin:", so in "plugin:fs|read" the bar is at 9 and the 2
    // characters kept are "fs".
    ++per_plugin[key.substr(7, key.find('|') - 7)];
    for (const auto& e : c.entries) {
      ASSERT_EQ(e.windows.size(), 1u);
      EXPECT_EQ(e.windows[0], "main");
      EXPECT_TRUE(e.webviews.empty());
      EXPECT_TRUE(e.local);
    }
  }
  const std::map<std::string, int> expected = {
      {"app", 7},   {"dialog", 4}, {"event", 4},     {"fs", 24},   {"http", 5},     {"image", 5},  {"menu", 22},
      {"path", 8},  {"resources", 1}, {"shell", 1}, {"tray", 11}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_plugin, expected);
  // The per-plugin counts above add up to the same 124, so granting one more command changes both
  // numbers.
  EXPECT_EQ(acl().allowed().size(), 124u);
  EXPECT_TRUE(acl().denied().empty());
  EXPECT_FALSE(acl().app_manifest_declared());
  // Strictly less, so a duplicate key fails as well as a misplaced one; starting at 1 keeps i - 1
  // in range.
  for (size_t i = 1; i < acl().allowed().size(); ++i) EXPECT_LT(acl().allowed()[i - 1].key, acl().allowed()[i].key);
}

// Copies scope values into string pairs, which compare by content and in order, so a test can
// write the expected list as a literal.
std::vector<std::pair<std::string, std::string>> values(std::span<const Authority::ScopeValue> list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& v : list) out.emplace_back(v.field, v.pattern);
  return out;
}

TEST(Authority, NumberedAndGlobalScopes) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  const Values home = {{"path", "$HOME/**"}};
  const Values web = {{"url", "http://**"}, {"url", "https://**"}};
  ASSERT_EQ(acl().scopes().size(), 17u);
  // Numbers start at 1 without gaps: 1 to 12 hold the home path pattern, 13 to 17 the two url
  // patterns.
  for (uint64_t n = 1; n <= 17; ++n) {
    const Authority::Scope* s = acl().scope(n);
    ASSERT_NE(s, nullptr) << n;
    EXPECT_EQ(values(s->allow), n <= 12 ? home : web) << n;
    EXPECT_TRUE(s->deny.empty()) << n;
  }
  // 0 marks an entry without scope, so it must not name one; 18 is the first number past the end.
  EXPECT_EQ(acl().scope(0), nullptr);
  EXPECT_EQ(acl().scope(18), nullptr);
  ASSERT_EQ(acl().global_scopes().size(), 1u);
  const Authority::Scope* fs = acl().global_scope("fs");
  ASSERT_NE(fs, nullptr);
  // The same pattern is expected twice: equal entries in a global scope are not merged.
  EXPECT_EQ(values(fs->allow), (Values{{"path", "$HOME/**"}, {"path", "$HOME/**"}}));
  EXPECT_TRUE(fs->deny.empty());
}

// One entry per grant, in grant order; 0 = an entry without scope.
TEST(Authority, FileSystemAndHttpEntries) {
  const std::map<std::string, std::vector<uint64_t>> expected = {
      {"copy_file", {10, 0}}, {"create", {6, 0}},       {"exists", {2, 9, 0}},       {"fstat", {0}},
      {"ftruncate", {0}},     {"lstat", {0}},           {"mkdir", {1, 11, 0}},       {"open", {4, 0}},
      {"read", {0}},          {"read_dir", {2, 5, 0}},  {"read_file", {2, 3, 0}},    {"read_text_file", {2, 0}},
      {"read_text_file_lines", {2, 0}}, {"read_text_file_lines_next", {2, 0}},      {"remove", {7, 0}},
      {"rename", {8, 0}},     {"seek", {0}},            {"stat", {0}},               {"truncate", {0}},
      {"unwatch", {0}},       {"watch", {0}},           {"write", {4, 0}},           {"write_file", {4, 0}},
      {"write_text_file", {12, 0}}};
  std::map<std::string, std::vector<uint64_t>> actual;
  // "plugin:fs|" has 10 characters, so substr(10) leaves the bare command name. Entries are
  // appended in stored order, and that order is compared: {2, 3, 0} for read_file does not equal
  // {3, 2, 0}.
  for (const auto& c : acl().allowed())
    if (c.key.starts_with("plugin:fs|"))
      for (const auto& e : c.entries) actual[std::string(c.key.substr(10))].push_back(e.scope);
  EXPECT_EQ(actual, expected);

  const std::pair<const char*, uint64_t> http[] = {{"plugin:http|fetch", 13},
                                                   {"plugin:http|fetch_cancel", 14},
                                                   {"plugin:http|fetch_send", 15},
                                                   {"plugin:http|fetch_read_body", 16},
                                                   {"plugin:http|fetch_cancel_body", 17}};
  for (const auto& [key, scope] : http) {
    const auto* c = acl().find_allowed(key);
    ASSERT_NE(c, nullptr) << key;
    ASSERT_EQ(c->entries.size(), 1u) << key;
    EXPECT_EQ(c->entries[0].scope, scope) << key;
  }
}

// Compares both the verdict and the refusal text. Key and window label must match exactly: "Main",
// "main2" and a key with a trailing space are refused.
TEST(CheckCommand, AllowsAndRefuses) {
  const AppContext ctx = build_app_context();
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:dialog|confirm", "main", true, false},  // in the dialog default set, which is not granted
      {"plugin:dialog|ask", "main", true, true},
      {"plugin:dialog|message", "main", true, true},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|save", "main", true, true},
      {"plugin:fs|size", "main", true, false},
      {"plugin:fs|read_file", "main", true, true},
      {"plugin:window|title", "main", true, true},
      {"plugin:window|close", "main", true, true},
      {"plugin:window|destroy", "main", true, true},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|minimize", "main", true, false},
      {"plugin:webview|create_webview", "main", true, false},
      {"plugin:shell|open", "main", true, true},
      {"plugin:shell|execute", "main", true, false},
      {"plugin:shell|spawn", "main", true, false},
      {"plugin:event|listen", "main", true, true},
      {"plugin:http|fetch", "main", true, true},
      {"plugin:http|fetch", "settings", true, false},  // another window
      {"plugin:http|fetch", "Main", true, false},
      {"plugin:http|fetch", "main2", true, false},
      {"plugin:http|fetch", "", true, false},
      {"plugin:http|fetch", "main", false, false},  // remote content
      {"plugin:nosuch|thing", "main", true, false},
      {"plugin:http|fetch ", "main", true, false},
      // The host's own commands are not checked, from anywhere.
      {"read_file", "main", true, true},
      {"get_stored_data", "settings", false, true},
  };
  for (const auto& c : cases) {
    const auto refusal = check_command(ctx, c.key, c.window, c.local);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.key << " from " << c.window << (c.local ? "" : " (remote)");
    if (refusal) {
      EXPECT_EQ(*refusal, "Command " + std::string(c.key) + " not allowed by ACL");
    }
  }
}

// The url patterns fix the scheme and the "//" after it, so a port, path, query or fragment makes
// no difference, while "http:/" with one slash is refused.
TEST(CheckHttpUrl, SchemeScope) {
  const AppContext ctx = build_app_context();
  const std::pair<const char*, bool> cases[] = {
      {"http://example.com", true},
      {"http://127.0.0.1:8080/a/b?c=d#e", true},
      {"https://api.example.com/v1/items", true},
      {"HTTPS://Example.com/", true},  // schemes are case-insensitive
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:/example.com", false},
      {"example.com", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    const auto refusal = check_http_url(ctx, url);
    EXPECT_EQ(!refusal.has_value(), allowed) << url;
    if (refusal) {
      EXPECT_EQ(*refusal, std::string("url not allowed on the configured scope: ") + url);
    }
  }
}

}  // namespace
}  // namespace kvx
