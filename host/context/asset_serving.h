#pragma once
// The pieces of asset serving, exposed so they can be checked on their own.

#include <optional>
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

// The page shell with its policy as the first element of its <head>, for handing the shell to the
// web view together with the load (no header goes with it then). The directives a policy element
// cannot carry (frame-ancestors, report-uri, report-to, sandbox) are left out. std::nullopt unless
// the <head> start tag comes first (after white space, comments, the doctype and <html>), so that
// the policy covers all of the page: the shell must then be served with its header.
std::optional<std::string> shell_with_policy_element(std::string_view html, std::string_view csp);

}  // namespace kvx
