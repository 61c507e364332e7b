/*
 * Looks up constant tables: commands by key, numbered scopes by number, global scopes by plugin.
 * The first two use binary search and so rely on sorted tables; a miss gives nullptr, and a hit
 * points into the table itself.
 */
#include "host/context/authority.h"

#include <algorithm>

namespace kvx {

namespace {
const Authority::Command* find_sorted(std::span<const Authority::Command> table,
                                      std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Authority::Command& c, std::string_view k) { return c.key < k; });
  // lower_bound stops at the first key not below the wanted one, which may be a different key.
  return it != table.end() && it->key == key ? &*it : nullptr;
}
}  // namespace

const Authority::Command* Authority::find_allowed(std::string_view key) const noexcept {
  return find_sorted(allowed_, key);
}

const Authority::Command* Authority::find_denied(std::string_view key) const noexcept {
  return find_sorted(denied_, key);
}

// An entry's 0 for no scope finds nothing, as numbers start at 1.
const Authority::Scope* Authority::scope(uint64_t number) const noexcept {
  auto it = std::lower_bound(scopes_.begin(), scopes_.end(), number,
                             [](const NumberedScope& s, uint64_t n) { return s.number < n; });
  return it != scopes_.end() && it->number == number ? &it->scope : nullptr;
}

const Authority::Scope* Authority::global_scope(std::string_view plugin) const noexcept {
  for (const auto& g : globals_)
    if (g.plugin == plugin) return &g.scope;
  return nullptr;
}

}  // namespace kvx
