// Request path -> served asset: keys, fall-backs, content types and the policy header.

#include <gtest/gtest.h>

#include "host/context/asset_serving.h"
#include "test_support.h"

namespace kvx {
namespace {

struct ServeCase {
  const char* path;
  const char* key;
  const char* type;
};

// The fixture table served under the built configuration.
TEST(ServeAsset, PathsKeysAndTypes) {
  const AppContext ctx = test::context_with(generated::fixture_assets());
  const auto files = test::folder_files(KVX_FIXTURE_DIR);
  const ServeCase cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},             // unknown path: the page shell
      {"/settings/deep/path", "/index.html", "text/html"},
      {"/guide", "/guide.html", "text/html"},                // + ".html"
      {"/guide/", "/guide.html", "text/html"},               // one trailing "/" dropped
      {"/docs", "/docs/index.html", "text/html"},            // + "/index.html"
      {"/docs/", "/docs/index.html", "text/html"},
      {"/assets/two%20words.css", "/assets/two words.css", "text/css"},  // percent escapes
      {"/assets/%61pp-3f9a1c.js", "/assets/app-3f9a1c.js", "text/javascript"},
      {"/assets/app-3f9a1c.js?v=2#top", "/assets/app-3f9a1c.js", "text/javascript"},
      {"//assets//./style.css", "/assets/style.css", "text/css"},
      {"/assets/%2e%2e/boot.js", "/index.html", "text/html"},  // no parent steps in the table
      {"/%zz", "/index.html", "text/html"},                    // malformed escape: unknown path
      {"/boot.js", "/boot.js", "text/javascript"},
      {"/icons.svg", "/icons.svg", "image/svg+xml"},
      {"/assets/fonts/glyphs.woff", "/assets/fonts/glyphs.woff", "text/html"},
      {"/assets/fonts/glyphs.ttf", "/assets/fonts/glyphs.ttf", "text/html"},
      {"/logo.png", "/logo.png", "image/png"},                 // by signature
      {"/manifest.json", "/manifest.json", "application/json"},
  };
  for (const auto& c : cases) {
    const auto served = serve_asset(ctx, c.path);
    ASSERT_TRUE(served.has_value()) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
    EXPECT_TRUE(served->body == files.at(c.key)) << c.path;
    // The policy goes with ".html" answers only, whatever their content type.
    const bool html = std::string_view(c.key).ends_with(".html");
    EXPECT_EQ(served->csp.has_value(), html) << c.path;
  }
}

TEST(ServeAsset, PolicyCarriesScriptHashesAndThePagesInlineHashes) {
  const AppContext ctx = test::context_with(generated::fixture_assets());
  const std::string app = "'sha256-gKKkSAoN/jDuQmf3sqwxiQwat9TEfkCa83uxW9ricqo='";
  const std::string boot = "'sha256-L6rT6KQycmpLOcM8S2WNFZYzAs6bonx7bCRBd2m9nRo='";
  const std::string inline_script = "'sha256-yjoAGbmsW7Bahe5QMM2+4X8pKWO5drWK2l00O2WJuRU='";
  const std::string head =
      "default-src 'self' kvx-ipc: korvanex:; img-src 'self' data: https:; connect-src 'self' "
      "kvx-ipc://localhost korvanex://localhost http://localhost:* https: http:; style-src 'self' "
      "'unsafe-inline'; script-src 'self' 'unsafe-eval' ";
  const std::string tail = "; object-src 'none'; frame-ancestors 'none';";
  EXPECT_EQ(serve_asset(ctx, "/")->csp, head + app + " " + boot + " " + inline_script + tail);
  EXPECT_EQ(serve_asset(ctx, "/guide")->csp, head + app + " " + boot + tail);
}

TEST(ServeAsset, NothingServedWithoutIndexHtml) {
  const AppContext ctx = test::context_with(generated::noindex_assets());
  for (const char* path : {"/", "", "/index.html", "/settings", "/assets/only"})
    EXPECT_FALSE(serve_asset(ctx, path).has_value()) << path;
  const auto js = serve_asset(ctx, "/assets/only.js");
  ASSERT_TRUE(js.has_value());
  EXPECT_FALSE(js->csp.has_value());
}

TEST(ServeAsset, BuiltPageServesItsShellWithPolicy) {
  const AppContext ctx = build_app_context();
  const auto page = serve_asset(ctx, "/");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(page->body, test::read_bytes(std::string(KVX_PAGE_DIR) + "/index.html"));
  ASSERT_TRUE(page->csp.has_value());
  for (const auto h : ctx.assets->script_hashes()) EXPECT_NE(page->csp->find(h), std::string::npos) << h;
}

TEST(ContentType, SignatureBeforeExtensionExceptSvg) {
  using namespace std::string_literals;
  struct Case {
    const char* key;
    std::string body;
    const char* type;
  };
  const Case cases[] = {
      {"/a.woff", "wOFF\x00\x01"s, "font/woff"},
      {"/a.woff2", "wOF2...."s, "font/woff2"},
      {"/a.ttf", "\x00\x01\x00\x00\x00\x10"s, "font/ttf"},
      {"/a.html", "\x89PNG\r\n\x1a\n...."s, "image/png"},   // content wins over the extension
      {"/a.svg", "\x89PNG\r\n\x1a\n...."s, "image/svg+xml"},  // except for .svg
      {"/a.webp", "RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"/a.txt", "RIFF....AVI "s, "text/html"},
      {"/a.mjs", "export {}"s, "text/javascript"},
      {"/a.css", "body{}"s, "text/css"},
      {"/a.json", "{}"s, "application/json"},
      {"/a.map", "{}"s, "text/html"},                          // any other extension
      {"/v1.2/readme", "plain"s, "text/html"},                 // no extension: the dot is in a folder
      {"/empty.js", ""s, "text/javascript"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.key, c.body), c.type) << c.key;
}

TEST(Policy, ExtendsOnlyScriptSrcAndOnlyWithHashes) {
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> two = {"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(policy_with_hashes("default-src 'self'; script-src 'self';", none), "default-src 'self'; script-src 'self';");
  EXPECT_EQ(policy_with_hashes("script-src 'self'; style-src 'self'", two),
            "script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self';");
  // Adding a script-src would shut out the scripts default-src lets in.
  EXPECT_EQ(policy_with_hashes("default-src 'self';", two), "default-src 'self';");
}

// The shell handed to the view with its load carries its policy as the first element of <head>,
// ahead of every script and style sheet; without a place for it, there is no inline shell at all.
TEST(ShellWithPolicyElement, PutsThePolicyFirstInHead) {
  const std::string csp = "default-src 'self'; script-src 'self' 'sha256-a+b/c='; frame-ancestors 'none';";
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'self' 'sha256-a+b/c=';\">";
  struct Case {
    const char* html;
    const char* expected;  // nullptr: no inline shell
  };
  const std::string doc = "<!doctype html><html><head>" + meta + "<script src=\"/a.js\"></script></head></html>";
  const std::string attrs = "<!DOCTYPE html>\n<HTML>\n  <HEAD lang=\"en\">" + meta + "<title>x</title></HEAD>";
  const std::string commented = "<!-- <head> is below --><head>" + meta + "<link rel=\"stylesheet\" href=\"/s.css\">";

  const Case cases[] = {
      {"<!doctype html><html><head><script src=\"/a.js\"></script></head></html>", doc.c_str()},
      {"<!DOCTYPE html>\n<HTML>\n  <HEAD lang=\"en\"><title>x</title></HEAD>", attrs.c_str()},
      {"<!-- <head> is below --><head><link rel=\"stylesheet\" href=\"/s.css\">", commented.c_str()},
      {"<!doctype html><body><script src=\"/a.js\"></script></body>", nullptr},  // no <head>
      {"<!-- <head> never closed <head>", nullptr},                             // only inside a comment
      {"<!doctype html><head", nullptr},                                        // tag left open
      // Something of the page before <head> would run or load ahead of the policy.
      {"<!doctype html><script>1</script><head></head>", nullptr},
      {"<header></header><head></head>", nullptr},
      {"<html><html><head></head>", nullptr},
  };
  for (const auto& c : cases) {
    const auto out = shell_with_policy_element(c.html, csp);
    if (!c.expected) {
      EXPECT_FALSE(out.has_value()) << c.html;
    } else {
      ASSERT_TRUE(out.has_value()) << c.html;
      EXPECT_EQ(*out, c.expected) << c.html;
    }
  }
}

// A policy text cannot end the attribute or the element it is written in.
TEST(ShellWithPolicyElement, EscapesThePolicy) {
  const auto out = shell_with_policy_element("<head></head>", "img-src \"x\" <y> a&b;");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "<head><meta http-equiv=\"Content-Security-Policy\" content=\"img-src &quot;x&quot; &lt;y&gt; a&amp;b;\">"
            "</head>");
}

// The served shell of the built table, with its real policy.
TEST(ShellWithPolicyElement, ServedShellKeepsEveryDirectiveAnElementCanCarry) {
  const AppContext ctx = test::context_with(generated::fixture_assets());
  const auto served = serve_asset(ctx, "/index.html");
  ASSERT_TRUE(served && served->csp);
  const auto out = shell_with_policy_element(served->body, *served->csp);
  ASSERT_TRUE(out.has_value());
  const size_t meta = out->find("<meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  EXPECT_LT(meta, out->find("<script"));
  // Everything but frame-ancestors is there, word for word.
  std::string expected = *served->csp;
  if (size_t fa = expected.find("frame-ancestors"); fa != std::string::npos) {
    const size_t end = expected.find(';', fa);
    expected.erase(fa == 0 ? fa : fa - 1, (end == std::string::npos ? expected.size() : end + 1) - (fa == 0 ? fa : fa - 1));
  }
  EXPECT_NE(out->find("content=\"" + expected + "\""), std::string::npos) << *out;
}

}  // namespace
}  // namespace kvx
