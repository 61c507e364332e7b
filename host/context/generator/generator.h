#pragma once
// The build-time generator of the application context (kvx_ctxgen).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvxgen {

struct AssetOptions {
  std::string dir;       // the page folder
  std::string name;      // symbol stem, distinguishes several tables in one program
  std::string function;  // kvx::generated::<function>() returns the table
  std::string out_cpp;
  std::string out_bin;
  int quality = 9;  // quality 11 is about four times slower for some 10% less
};

struct PerfectHash {
  uint64_t seed = 0;
  std::vector<std::pair<uint32_t, uint32_t>> displacements;  // per bucket
  std::vector<uint32_t> key_at_slot;                          // slot -> index of the key
};

std::string normalize_crlf(std::string_view data);
// "'sha256-" + base64(SHA-256(data with CR LF read as LF)) + "'"
std::string policy_hash(std::string_view data);
// Bodies of the inline <script> elements (those without a src attribute) of a page.
std::vector<std::string> inline_scripts(std::string_view html);
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);
void generate_assets(const AssetOptions& opt);

// ---- permissions ----

using Json = nlohmann::ordered_json;

struct Permission {
  std::vector<std::string> allow;  // commands
  std::vector<std::string> deny;
  std::vector<Json> scope_allow;
  std::vector<Json> scope_deny;
};

struct Manifest {
  std::string key;
  std::vector<std::string> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

struct Grant {
  std::string identifier;
  std::vector<Json> allow;  // scope entries the grant adds
};

struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<Grant> grants;
};

struct ResolvedEntry {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  uint64_t scope = 0;  // 0 = none
};

struct ResolvedScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct Resolved {
  std::map<std::string, std::vector<ResolvedEntry>> allowed;
  std::map<std::string, std::vector<ResolvedEntry>> denied;
  std::map<uint64_t, ResolvedScope> scopes;
  std::map<std::string, ResolvedScope> globals;
  bool app_manifest_declared = false;
};

Manifest parse_manifest(const Json& j);
Capability parse_capability(const Json& j);
Resolved resolve(const std::map<std::string, Manifest>& manifests, const Capability& cap);

struct ContextOptions {
  std::string config;       // the configuration file
  std::string capability;   // the main window's capability
  std::string permissions;  // folder of permission manifests
  std::string out_cpp;
};

void generate_context(const ContextOptions& opt);

}  // namespace kvxgen
