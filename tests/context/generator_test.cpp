// The generator's own pieces: inline-script extraction, the perfect hash and grant resolution.

#include <gtest/gtest.h>

#include "host/context/asset_table.h"
#include "host/context/generator/generator.h"
#include "host/context/perfect_hash.h"

namespace kvxgen {
namespace {

// Tests the generator's steps separately, on small inputs written in place. Script extraction and
// policy hashing work on plain text, and the perfect hash is checked by looking each key up again
// with the kvx::phf functions. The grant tests go through parsing first: manifests and a
// capability are read from JSON, then resolve turns them into numbered scopes, global scopes and
// allowed and denied command entries.
TEST(InlineScripts, OnlyLiveScriptsWithoutSrc) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"<script>a()</script>", {"a()"}},
      {"<SCRIPT type=\"module\">b()</Script >", {"b()"}},
      {"<script src=\"x.js\"></script>", {}},
      {"<script type=module src=x.js></script><script>c()</script>", {"c()"}},
      {"<script data-src=\"y.js\">d()</script>", {"d()"}},
      {"<!-- <script>e()</script> --><script>\r\nf()\r\n</script>", {"\r\nf()\r\n"}},
      {"<script title='a>b'>g()</script>", {"g()"}},
      {"<scripts>h()</scripts><noscript>i</noscript>", {}},
      {"<script>unterminated", {}},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(inline_scripts(html), expected) << html;
}

// A browser turns CR LF into LF while parsing a page and hashes the resulting script text, so the
// hash must not depend on the file's line ends.
TEST(PolicyHash, CrLfReadAsLf) {
  EXPECT_EQ(policy_hash("a\r\nb\r\n"), policy_hash("a\nb\n"));
  EXPECT_NE(policy_hash("a\rb"), policy_hash("a\nb"));  // a lone CR stays
  EXPECT_EQ(policy_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// Every key set gets a placement in which each key has a slot of its own.
TEST(PerfectHash, PlacesEveryKeySetWithoutCollisions) {
  // Tries each size from 1 to 40, then steps by 37 up to 299.
  for (size_t n = 1; n <= 300; n += (n < 40 ? 1 : 37)) {
    std::vector<std::string> keys;
    // The factor spreads the numbers but keeps the keys distinct: 0, 7919, 15838 and so on.
    for (size_t i = 0; i < n; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    const PerfectHash ph = build_perfect_hash(keys);
    ASSERT_EQ(ph.key_at_slot.size(), n);
    for (size_t k = 0; k < n; ++k) {
      const auto parts = kvx::phf::split(kvx::phf::hash(keys[k], ph.seed));
      const auto& [d1, d2] = ph.displacements[parts.bucket % ph.displacements.size()];
      // Each slot gives back the key that led to it, so two keys cannot share one; with n slots
      // for n keys, none is left empty.
      EXPECT_EQ(ph.key_at_slot[kvx::phf::slot(parts, d1, d2, static_cast<uint32_t>(n))], k) << n << " keys";
    }
  }
}

std::map<std::string, Manifest> manifests(std::initializer_list<const char*> texts) {
  std::map<std::string, Manifest> out;
  for (const char* t : texts) {
    Manifest m = parse_manifest(Json::parse(t));
    // The pair builds its key before its value, so m.key is copied before m is moved from. A
    // second manifest with the same key would be dropped.
    out.emplace(m.key, std::move(m));
  }
  return out;
}

// The default set expands in order to a, g, allow-y and d. With the first grant's "v", a becomes
// scope 1, allow-y scope 2 and d scope 3, while g has no commands and goes to the globals. The
// second grant adds no scope, so its entry for y carries 0. Command keys drop the "core:" prefix,
// but globals keep it.
TEST(Resolve, ScopesGlobalsAndEntries) {
  const auto ms = manifests({R"({"key": "core:p", "commands": ["y"],
      "permissions": {"a": {"allow": ["x"], "scope": {"allow": [{"url": "u"}]}}, "g": {},
                      "d": {"deny": ["z"]}},
      "sets": {"s": ["a", "g", "allow-y"]}, "default": ["s", "d"]})"});
  const Capability cap = parse_capability(Json::parse(R"({"windows": ["main"], "grants": [
      {"id": "core:p:default", "allow": [{"url": "v"}]}, "core:p:allow-y"]})"));
  const Resolved r = resolve(ms, cap);

  // Own scope entries first, then the grant's; every scoped permission gets the next number.
  ASSERT_EQ(r.scopes.size(), 3u);
  EXPECT_EQ(r.scopes.at(1).allow, (std::vector<Json>{{{"url", "u"}}, {{"url", "v"}}}));
  EXPECT_EQ(r.scopes.at(2).allow, (std::vector<Json>{{{"url", "v"}}}));
  EXPECT_EQ(r.scopes.at(3).allow, (std::vector<Json>{{{"url", "v"}}}));
  // A permission without commands widens its plugin's global scope instead.
  ASSERT_EQ(r.globals.count("core:p"), 1u);
  EXPECT_EQ(r.globals.at("core:p").allow, (std::vector<Json>{{{"url", "v"}}}));

  ASSERT_EQ(r.allowed.size(), 2u);
  ASSERT_EQ(r.allowed.at("plugin:p|x").size(), 1u);
  EXPECT_EQ(r.allowed.at("plugin:p|x")[0].scope, 1u);
  ASSERT_EQ(r.allowed.at("plugin:p|y").size(), 2u);  // one entry per grant
  EXPECT_EQ(r.allowed.at("plugin:p|y")[0].scope, 2u);
  EXPECT_EQ(r.allowed.at("plugin:p|y")[1].scope, 0u);
  ASSERT_EQ(r.denied.count("plugin:p|z"), 1u);
  EXPECT_EQ(r.denied.at("plugin:p|z")[0].scope, 3u);
  EXPECT_EQ(r.allowed.at("plugin:p|x")[0].windows, std::vector<std::string>{"main"});
}

TEST(Resolve, RefusesBrokenInputs) {
  const auto ms = manifests({R"({"key": "p", "commands": ["x"], "sets": {"s1": ["s2"], "s2": ["s1"]}})"});
  // In turn: a command the manifest lacks, an unknown plugin, two sets that contain each other,
  // and an id without a colon.
  const char* bad_grants[] = {R"(["p:allow-nothing"])", R"(["q:allow-x"])", R"(["p:s1"])", R"(["nocolon"])"};
  for (const char* grants : bad_grants) {
    // Parsed outside the expectation, so the exception has to come from resolve.
    const Capability cap = parse_capability(Json::parse(std::string(R"({"windows": ["main"], "grants": )") + grants + "}"));
    EXPECT_THROW(resolve(ms, cap), std::runtime_error) << grants;
  }
  // The check at run time only knows whether a call comes from the embedded page.
  EXPECT_THROW(parse_capability(Json::parse(R"({"windows": ["main"], "remote": ["https://x"], "grants": []})")),
               std::runtime_error);
  // A scope value must be a string; the number is refused while the manifest is parsed, before any
  // grant uses it.
  EXPECT_THROW(parse_manifest(Json::parse(R"({"key": "p", "permissions": {"a": {"scope": {"allow": [{"path": 1}]}}}})")),
               std::runtime_error);
}

}  // namespace
}  // namespace kvxgen
