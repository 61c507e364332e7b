// The page's first files decoded ahead: the same answers as when decoded on request, each once.

#include <gtest/gtest.h>

#include "host/context/asset_prefetch.h"
#include "test_support.h"

namespace kvx {
namespace {

void expect_same(const std::optional<ServedAsset>& got, const std::optional<ServedAsset>& want, std::string_view path) {
  ASSERT_TRUE(got.has_value()) << path;
  ASSERT_TRUE(want.has_value()) << path;
  EXPECT_EQ(got->key, want->key) << path;
  EXPECT_EQ(got->content_type, want->content_type) << path;
  EXPECT_EQ(got->body, want->body) << path;
  EXPECT_EQ(got->csp, want->csp) << path;
}

TEST(AssetPrefetch, HandsOutThePageAndWhatItLinksOnceEach) {
  const AppContext ctx = test::context_with(generated::fixture_assets());
  AssetPrefetch prefetch(ctx);
  // As the page asks: the shell, then what it links (a query and escapes name the same file).
  for (const char* path : {"/", "/assets/app-3f9a1c.js?v=1", "/assets/style.css"}) expect_same(prefetch.take(path), serve_asset(ctx, path), path);
  // Handed out once; the next request decodes as usual.
  for (const char* path : {"/index.html", "/assets/%61pp-3f9a1c.js", "/assets/style.css"}) EXPECT_FALSE(prefetch.take(path).has_value()) << path;
  // Files the page does not link are not decoded ahead.
  for (const char* path : {"/boot.js", "/guide", "/assets/two%20words.css", "/missing.js"}) EXPECT_FALSE(prefetch.take(path).has_value()) << path;
}

TEST(AssetPrefetch, AnUnusedPrefetchEndsWithItsOwner) {
  const AppContext ctx = test::context_with(generated::fixture_assets());
  { AssetPrefetch prefetch(ctx); }
  AssetPrefetch prefetch(ctx);
  expect_same(prefetch.take("/assets/style.css"), serve_asset(ctx, "/assets/style.css"), "style before the page");
}

TEST(LinkedAssets, ScriptsAndSheetsUnderAssetsInPageOrder) {
  const struct {
    const char* html;
    std::vector<std::string> want;
  } cases[] = {
      {R"(<link rel="stylesheet" crossorigin href="/assets/start-1.css" data-later-styles="/assets/later-2.css">)"
       R"(<script type="module" crossorigin src="/assets/index-3.js"></script><link rel="modulepreload" href="/assets/rt-4.js">)"
       R"(<link rel="stylesheet" href="/assets/index-5.css">)",
       {"/assets/start-1.css", "/assets/index-3.js", "/assets/rt-4.js", "/assets/index-5.css"}},
      {R"(<script src="/boot.js"></script><img src="https://x/assets/a.png"><a href="/assets/a.js">)"
       R"(<script src="/assets/a.js"></script>)",
       {"/assets/a.js"}},
      {R"(<script src="/assets/cut)", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(linked_assets(c.html), c.want) << c.html;
}

}  // namespace
}  // namespace kvx
