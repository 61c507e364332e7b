#pragma once
// The host's single command handler: the thirteen host commands, their argument extraction and the
// JSON encoding of their answers. The shell calls it for every call that names no plugin.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kvx {

struct CommandCall {
  std::string_view name;
  // The call's argument object; nullptr when the call carried a raw-bytes payload instead.
  const nlohmann::json* args = nullptr;
};

struct CommandAnswer {
  bool ok = false;
  // ok: the JSON text of the result. Otherwise: the plain error text (not JSON-encoded).
  std::string text;
};

// Runs the named host command synchronously. std::nullopt means "not handled" (not one of the
// thirteen names); the shell then answers "Command <name> not found".
std::optional<CommandAnswer> invoke_handler(const CommandCall& call);

}  // namespace kvx
