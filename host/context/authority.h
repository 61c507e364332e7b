#pragma once
// The resolved command authority: which plugin commands the page may call, from which window and
// origin, and the scopes each permitted call carries. Generated at build time from the permission
// manifests and the main window's capability; read-only at run time.

#include <cstdint>
#include <span>
#include <string_view>

namespace kvx {

class Authority {
 public:
  // One member of a scope: a one-member JSON object such as {"path": "$HOME/**"}.
  struct ScopeValue {
    std::string_view field;    // "path", "url"
    std::string_view pattern;  // glob pattern
  };
  struct Scope {
    std::span<const ScopeValue> allow;
    std::span<const ScopeValue> deny;
  };
  // One grant of one command.
  struct Entry {
    std::span<const std::string_view> windows;   // window label glob patterns
    std::span<const std::string_view> webviews;  // web-view label glob patterns
    bool local;                                  // origin: the page served from the asset table
    uint64_t scope;                              // numbered scope, 0 = none
  };
  struct Command {
    std::string_view key;  // "plugin:<plugin>|<command>"
    std::span<const Entry> entries;
  };
  struct NumberedScope {
    uint64_t number;  // from 1
    Scope scope;
  };
  struct GlobalScope {
    std::string_view plugin;  // plugin key, e.g. "fs"
    Scope scope;
  };

  constexpr Authority(std::span<const Command> allowed, std::span<const Command> denied,
                      std::span<const NumberedScope> scopes, std::span<const GlobalScope> globals,
                      bool app_manifest_declared)
      : allowed_(allowed),
        denied_(denied),
        scopes_(scopes),
        globals_(globals),
        app_manifest_declared_(app_manifest_declared) {}

  // Sorted by key.
  std::span<const Command> allowed() const noexcept { return allowed_; }
  std::span<const Command> denied() const noexcept { return denied_; }
  // Sorted by number.
  std::span<const NumberedScope> scopes() const noexcept { return scopes_; }
  std::span<const GlobalScope> global_scopes() const noexcept { return globals_; }
  bool app_manifest_declared() const noexcept { return app_manifest_declared_; }

  const Command* find_allowed(std::string_view key) const noexcept;
  const Command* find_denied(std::string_view key) const noexcept;
  const Scope* scope(uint64_t number) const noexcept;
  const Scope* global_scope(std::string_view plugin) const noexcept;

 private:
  std::span<const Command> allowed_;
  std::span<const Command> denied_;
  std::span<const NumberedScope> scopes_;
  std::span<const GlobalScope> globals_;
  bool app_manifest_declared_;
};

}  // namespace kvx
