// Resolves the capability's grants against the permission manifests into the command authority.

#include <set>
#include <stdexcept>

#include "host/context/generator/generator.h"

namespace kvxgen {

namespace {

// Null gives an empty list, so callers can pass j.value(name, Json()) and treat an absent member
// like an empty one.
std::vector<std::string> strings(const Json& j, const char* what) {
  std::vector<std::string> out;
  if (j.is_null()) return out;
  if (!j.is_array()) throw std::runtime_error(std::string(what) + ": expected a list");
  for (const auto& v : j) {
    if (!v.is_string()) throw std::runtime_error(std::string(what) + ": expected texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Scope entries are one-member objects with a text pattern: {"path": "..."} or {"url": "..."}.
std::vector<Json> scope_entries(const Json& j, const std::string& what) {
  std::vector<Json> out;
  if (j.is_null()) return out;
  if (!j.is_array()) throw std::runtime_error(what + ": scope must be a list");
  for (const auto& v : j) {
    // The size test comes first because begin() of an empty object has no value to read.
    if (!v.is_object() || v.size() != 1 || !v.begin().value().is_string())
      throw std::runtime_error(what + ": scope entry must be one member with a text pattern: " + v.dump());
    out.push_back(v);
  }
  return out;
}

// Makes a misspelt field an error instead of a silently lost rule, such as "alow" in a permission.
void check_keys(const Json& j, std::initializer_list<const char*> allowed, const std::string& what) {
  for (const auto& [k, v] : j.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || k == a;
    if (!known) throw std::runtime_error(what + ": unknown field \"" + k + "\"");
  }
}

// Permission names use hyphens where command names use underscores: read_dir becomes read-dir.
std::string kebab(std::string s) {
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

}  // namespace

Manifest parse_manifest(const Json& j) {
  // contains() must come before the subscript, since reading an absent key of a const object is
  // undefined.
  if (!j.is_object() || !j.contains("key") || !j["key"].is_string())
    throw std::runtime_error("permission manifest without a key");
  Manifest m;
  m.key = j["key"].get<std::string>();
  const std::string what = "manifest " + m.key;
  check_keys(j, {"key", "commands", "permissions", "sets", "default"}, what);
  // Every plain command has an allow- and a deny- permission.
  for (const auto& c : strings(j.value("commands", Json()), what.c_str())) {
    // Only the permission's name is rewritten. The command read_dir yields allow-read-dir, whose
    // list still holds read_dir, the spelling that command_key needs.
    m.permissions["allow-" + kebab(c)].allow = {c};
    m.permissions["deny-" + kebab(c)].deny = {c};
  }
  // Runs after the pairs are generated, so that an explicit permission can replace one of them.
  if (j.contains("permissions")) {
    for (const auto& [name, p] : j["permissions"].items()) {
      const std::string pw = what + " permission " + name;
      if (!p.is_object()) throw std::runtime_error(pw + ": expected an object");
      check_keys(p, {"allow", "deny", "scope"}, pw);
      Permission perm;
      perm.allow = strings(p.value("allow", Json()), pw.c_str());
      perm.deny = strings(p.value("deny", Json()), pw.c_str());
      if (p.contains("scope")) {
        check_keys(p["scope"], {"allow", "deny"}, pw);
        perm.scope_allow = scope_entries(p["scope"].value("allow", Json()), pw);
        perm.scope_deny = scope_entries(p["scope"].value("deny", Json()), pw);
      }
      m.permissions[name] = std::move(perm);  // replaces a generated pair member of that name
    }
  }
  if (j.contains("sets"))
    for (const auto& [name, members] : j["sets"].items()) {
      // Expander looks a name up among the sets before the permissions, so a shared name would
      // hide the permission. Generated allow- and deny- names count here too.
      if (m.permissions.count(name)) throw std::runtime_error(what + ": \"" + name + "\" is both a set and a permission");
      m.sets[name] = strings(members, (what + " set " + name).c_str());
    }
  // Without a "default" member the list stays empty, and granting key:default then adds nothing
  // and raises no error.
  m.default_set = strings(j.value("default", Json()), (what + " default").c_str());
  return m;
}

Capability parse_capability(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("capability: expected an object");
  check_keys(j, {"windows", "webviews", "local", "remote", "grants"}, "capability");
  Capability c;
  c.windows = strings(j.value("windows", Json()), "capability windows");
  c.webviews = strings(j.value("webviews", Json()), "capability webviews");
  c.local = j.value("local", true);
  // The shell's permission check knows only whether a call comes from the embedded page.
  if (!strings(j.value("remote", Json()), "capability remote").empty())
    throw std::runtime_error("capability: remote origins are not supported");
  if (!c.local) throw std::runtime_error("capability: grants nothing to the embedded page");
  // One of the two lists is enough; both are copied into each resolved entry.
  if (c.windows.empty() && c.webviews.empty()) throw std::runtime_error("capability: names no window");
  if (!j.contains("grants") || !j["grants"].is_array()) throw std::runtime_error("capability: no grants");
  for (const auto& g : j["grants"]) {
    Grant grant;
    // A grant is either a plain identifier or an object with "id" and an optional "allow" scope. A
    // "deny" member in the object is refused by check_keys, so a grant can only add allowed
    // patterns.
    if (g.is_string()) {
      grant.identifier = g.get<std::string>();
    } else if (g.is_object() && g.contains("id") && g["id"].is_string()) {
      check_keys(g, {"id", "allow"}, "grant");
      grant.identifier = g["id"].get<std::string>();
      grant.allow = scope_entries(g.value("allow", Json()), "grant " + grant.identifier);
    } else {
      throw std::runtime_error("capability: bad grant " + g.dump());
    }
    c.grants.push_back(std::move(grant));
  }
  return c;
}

namespace {

// Points into the manifest map given to Expander, so that map must outlive these values and stay
// unchanged.
struct Reached {
  const Manifest* manifest;
  const Permission* permission;
};

// Flattens an identifier into the permissions it stands for, depth first and in listed order.
class Expander {
 public:
  explicit Expander(const std::map<std::string, Manifest>& manifests) : manifests_(manifests) {}

  std::vector<Reached> expand(const std::string& identifier) {
    std::vector<Reached> out;
    // Holds the identifiers on the current path, not all those visited. A permission reached
    // through two sets is therefore returned twice, while a set that contains itself is an error.
    std::set<std::string> active;
    expand(identifier, out, active);
    return out;
  }

 private:
  void expand(const std::string& id, std::vector<Reached>& out, std::set<std::string>& active) {
    // Splits at the last colon because a manifest key may contain one: core:window:allow-close
    // gives the key core:window and the name allow-close.
    const size_t colon = id.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("permission identifier without plugin: " + id);
    const std::string key = id.substr(0, colon), name = id.substr(colon + 1);
    const auto mit = manifests_.find(key);
    if (mit == manifests_.end()) throw std::runtime_error("no permission manifest for \"" + key + "\" (" + id + ")");
    const Manifest& m = mit->second;
    if (!active.insert(id).second) throw std::runtime_error("permission sets include each other: " + id);
    // A member without a colon belongs to the same manifest; one with a colon is a full identifier
    // and may lead to another manifest.
    const auto members = [&](const std::vector<std::string>& list) {
      for (const auto& member : list)
        expand(member.find(':') == std::string::npos ? key + ":" + member : member, out, active);
    };
    // The name default is tested first, so it means the manifest's default list even if a set or
    // permission has that name.
    if (name == "default") {
      members(m.default_set);
    } else if (auto s = m.sets.find(name); s != m.sets.end()) {
      members(s->second);
    } else if (auto p = m.permissions.find(name); p != m.permissions.end()) {
      out.push_back({&m, &p->second});
    } else {
      throw std::runtime_error("unknown permission " + id);
    }
    // Leaves the path again, so that a sibling set may include the same identifier.
    active.erase(id);
  }

  const std::map<std::string, Manifest>& manifests_;
};

// Builds the name under which the page calls the command: core:window and close give
// plugin:window|close, while fs and read give plugin:fs|read.
std::string command_key(const std::string& plugin, const std::string& command) {
  const std::string name = plugin.rfind("core:", 0) == 0 ? plugin.substr(5) : plugin;
  return "plugin:" + name + "|" + command;
}

}  // namespace

Resolved resolve(const std::map<std::string, Manifest>& manifests, const Capability& cap) {
  Resolved r;
  Expander expander(manifests);
  // Starts at 1 because a scope of 0 in an entry means that it has none.
  uint64_t next_scope = 1;
  for (const Grant& grant : cap.grants) {
    for (const Reached& reached : expander.expand(grant.identifier)) {
      const Permission& p = *reached.permission;
      // A copy, so that the grant's own patterns never reach the manifest. They are added to each
      // permission the grant expands to, not just to the first.
      ResolvedScope scope{p.scope_allow, p.scope_deny};
      scope.allow.insert(scope.allow.end(), grant.allow.begin(), grant.allow.end());
      const bool scoped = !scope.allow.empty() || !scope.deny.empty();
      if (p.allow.empty() && p.deny.empty()) {
        // A permission without commands widens its plugin's global scope.
        if (scoped) {
          ResolvedScope& g = r.globals[reached.manifest->key];
          g.allow.insert(g.allow.end(), scope.allow.begin(), scope.allow.end());
          g.deny.insert(g.deny.end(), scope.deny.begin(), scope.deny.end());
        }
        continue;
      }
      ResolvedEntry entry{cap.windows, cap.webviews, cap.local, 0};
      if (scoped) {
        // One number serves all commands of a permission. If a scoped, an unscoped and a scoped
        // permission follow each other, their entries carry 1, 0 and 2.
        entry.scope = next_scope++;
        r.scopes[entry.scope] = std::move(scope);
      }
      for (const auto& c : p.allow) r.allowed[command_key(reached.manifest->key, c)].push_back(entry);
      // A command may end up in both maps; nothing here lets one cancel the other.
      for (const auto& c : p.deny) r.denied[command_key(reached.manifest->key, c)].push_back(entry);
    }
  }
  return r;
}

}  // namespace kvxgen
