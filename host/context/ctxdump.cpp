// ctxdump: prints what the compiled-in application context holds.
//   ctxdump keys        the asset table's keys, one per line, sorted
//   ctxdump get PATH    {"key","type","csp"} for a request path
//   ctxdump csp         the policy header served with "/index.html"
//   ctxdump acl         {"allowed": [...], "scopes": {...}, "global": {...}}

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/context/app_context.h"
#include "host/context/asset_table.h"
#include "host/context/authority.h"

namespace {

using Json = nlohmann::ordered_json;

// Both arrays are present even when empty, and keep the table's order.
Json scope_json(const kvx::Authority::Scope& s) {
  const auto values = [](std::span<const kvx::Authority::ScopeValue> list) {
    Json out = Json::array();
    for (const auto& v : list) out.push_back(Json{{std::string(v.field), std::string(v.pattern)}});
    return out;
  };
  return Json{{"allow", values(s.allow)}, {"deny", values(s.deny)}};
}

int usage() {
  std::cerr << "usage: ctxdump keys | get PATH | csp | acl\n";
  return 2;
}

}  // namespace

// Exit status: 0 on success, 1 when nothing is served or an exception was caught, 2 for wrong
// usage.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  try {
    // Built before the command is looked at, so a failing context gives status 1 even for an
    // unknown command.
    const kvx::AppContext ctx = kvx::build_app_context();
    if (cmd == "keys" && argc == 2) {
      std::vector<std::string> keys;
      // entries() comes in the index's slot order, so the keys are copied and sorted for a stable
      // listing.
      for (const auto& e : ctx.assets->entries()) keys.emplace_back(e.key);
      std::sort(keys.begin(), keys.end());
      for (const auto& k : keys) std::cout << k << '\n';
    } else if (cmd == "get" && argc == 3) {
      const auto served = kvx::serve_asset(ctx, argv[2]);
      if (!served) {
        std::cerr << "ctxdump: nothing is served for " << argv[2] << '\n';
        return 1;
      }
      // The key can differ from PATH because of the fall-backs; csp is only true or false here,
      // while the csp command prints the text.
      std::cout << Json{{"key", served->key}, {"type", served->content_type}, {"csp", served->csp.has_value()}}.dump()
                << '\n';
    } else if (cmd == "csp" && argc == 2) {
      const auto served = kvx::serve_asset(ctx, "/index.html");
      if (!served || !served->csp) {
        std::cerr << "ctxdump: the page carries no policy\n";
        return 1;
      }
      std::cout << *served->csp << '\n';
    } else if (cmd == "acl" && argc == 2) {
      const kvx::Authority& acl = *ctx.authority;
      Json allowed = Json::array();
      for (const auto& c : acl.allowed()) allowed.push_back(std::string(c.key));  // already sorted
      Json scopes = Json::object();
      // JSON member names are strings, so number 3 becomes "3"; ordered_json keeps insertion
      // order, so the scopes stay in ascending number.
      for (const auto& s : acl.scopes()) scopes[std::to_string(s.number)] = scope_json(s.scope);
      Json global = Json::object();
      for (const auto& g : acl.global_scopes()) global[std::string(g.plugin)] = scope_json(g.scope);
      std::cout << Json{{"allowed", allowed}, {"scopes", scopes}, {"global", global}}.dump() << '\n';
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::cerr << "ctxdump: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
