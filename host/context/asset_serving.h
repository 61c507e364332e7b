#pragma once
// The pieces of asset serving, exposed so they can be checked on their own.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// Request path ("/x?y#z", percent escapes allowed) -> table key, before the fall-backs.
std::string asset_key_for_path(std::string_view request_path);

// The keys tried for a request path, in order: the key, key + ".html", key + "/index.html",
// "/index.html".
std::vector<std::string> asset_key_candidates(std::string_view request_path);

// Content type by the content's signature, else (and always for ".svg") by the key's extension.
std::string asset_content_type(std::string_view key, std::string_view body);

// The policy with "script-src" extended by the hashes (unchanged when there are none).
std::string policy_with_hashes(std::string_view csp, std::span<const std::string_view> hashes);

}  // namespace kvx
