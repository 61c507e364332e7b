/*
 * Builds the application context from generated data, then answers from it what to serve for a
 * request path and whether a command or URL may be used. A request path is turned into a
 * normalized key, then into an ordered list of candidates for the asset table; the first one found
 * is decompressed, given a content type and, when it is HTML, a policy. The permission checks
 * answer nullopt to permit and a text to refuse, and a missing authority refuses. The context is
 * only read once it is built.
 */
#include "host/context/app_context.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/context/asset_serving.h"
#include "host/context/asset_table.h"
#include "host/context/authority.h"
#include "host/context/generated.h"

namespace kvx {

// The authority and assets members are pointers to objects that the generated code hands out by
// reference, so those objects must outlive the returned context.
AppContext build_app_context() {
#ifdef KVX_TEST_HOOKS
  // With KVX_TEST_HOOKS defined, the exact value "1" makes construction throw before anything is
  // filled in; unset or any other value changes nothing.
  if (const char* fail = std::getenv("KORVANEX_TEST_CONTEXT_FAIL"); fail && std::strcmp(fail, "1") == 0)
    throw std::runtime_error("application context construction failed (KORVANEX_TEST_CONTEXT_FAIL=1)");
#endif
  AppContext ctx;
  ctx.config = generated::app_config();
  ctx.package = generated::package_info();
  ctx.default_window_icon = generated::default_window_icon();
  ctx.authority = &generated::authority();
  ctx.assets = &generated::embedded_assets();
  return ctx;
}

// ---- asset serving ----

namespace {

// Takes either letter case: 'B' gives 66 - 65 + 10 = 11. The -1 for other characters is what
// percent_decode tests to spot a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes stay as they are.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie inside the text, so a "%" or "%4" at the end is copied through
    // unchanged.
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For %2F this is 2 * 16 + 15 = 47, a "/". The digits are then skipped and the result is
        // not scanned again, so %252F yields the text %2F.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A byte pattern expected at a fixed offset. The magic is a view that carries its length because
// some patterns contain zero bytes, which would cut a C string short.
struct Signature {
  size_t offset;
  std::string_view magic;
  const char* type;
};

using namespace std::string_view_literals;

// Binary formats recognisable by their first bytes. Text formats have no signature here: their
// type comes from the extension.
constexpr Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    {0, "\xff\xd8\xff"sv, "image/jpeg"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {8, "WEBP"sv, "image/webp"},  // after "RIFF" and a length, checked below
    {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    {0, "wOFF"sv, "font/woff"},
    {0, "wOF2"sv, "font/woff2"},
    {0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    {0, "OTTO"sv, "font/otf"},
    {0, "\x00" "asm"sv, "application/wasm"},
    {0, "%PDF-"sv, "application/pdf"},
    {0, "PK\x03\x04"sv, "application/zip"},
    {0, "\x1f\x8b\x08"sv, "application/gzip"},
};

const char* type_by_signature(std::string_view body) {
  for (const auto& sig : kSignatures) {
    // substr throws when the offset lies past the end, so short bodies are skipped first; WEBP at
    // offset 8 needs at least 12 bytes.
    if (body.size() < sig.offset + sig.magic.size()) continue;
    if (body.substr(sig.offset, sig.magic.size()) != sig.magic) continue;
    // Offset 8 is taken to mean a RIFF container, so a new signature at that offset would also
    // match only bodies starting with "RIFF".
    if (sig.offset == 8 && !starts_with(body, "RIFF")) continue;
    return sig.type;
  }
  return nullptr;
}

// "/a/x.tar.gz" gives "gz"; "/v1.2/readme" gives nothing, because its last dot comes before the
// last slash and belongs to a folder.
std::string_view extension_of(std::string_view key) {
  const size_t slash = key.rfind('/');
  const size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

// The tokens are views into the text behind `s` and must not outlive it. Blank input gives an
// empty list, which the policy builders use to skip empty directives, as in ";;".
std::vector<std::string_view> split_ws(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r')) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

// The query is cut before decoding, so an escaped "?" stays part of the name, while an escaped "/"
// acts as a separator. For example, "/docs//./a%20b/?x=1" becomes "/docs/a b". A ".." component is
// kept as it stands.
std::string asset_key_for_path(std::string_view request_path) {
  // The query and fragment are no part of the file's path.
  const size_t cut = request_path.find_first_of("?#");
  std::string_view raw = request_path.substr(0, cut);
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  const std::string decoded = percent_decode(raw);
  std::string_view path = decoded;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);

  // Repeated separators and "." components name the same file.
  std::string key;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") {
      key.push_back('/');
      key.append(part);
    }
    i = j + 1;
  }
  // A path with no components left, such as "/" or "/./", means the start page.
  return key.empty() ? std::string("/index.html") : key;
}

// Order is priority: "/about" tries "/about", "/about.html", "/about/index.html" and last
// "/index.html", so an unknown path gets the start page if the table has one.
std::vector<std::string> asset_key_candidates(std::string_view request_path) {
  const std::string key = asset_key_for_path(request_path);
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

// The bytes outrank the extension: a PNG stored as "a.css" is still image/png. An svg key skips
// that test and is typed by its name. An unknown or missing extension falls back to text/html.
std::string asset_content_type(std::string_view key, std::string_view body) {
  const std::string_view ext = extension_of(key);
  if (ext != "svg") {
    if (const char* t = type_by_signature(body)) return t;
  }
  if (ext == "html") return "text/html";
  if (ext == "css") return "text/css";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  return "text/html";
}

// Rebuilds the policy with single spaces and a ";" after each directive, adding the hashes to
// script-src. With one hash H, "default-src 'self';script-src 'self'" becomes "default-src 'self';
// script-src 'self' H;". Without a script-src directive the hashes are not used.
std::string policy_with_hashes(std::string_view csp, std::span<const std::string_view> hashes) {
  std::string out;
  size_t i = 0;
  while (i < csp.size()) {
    size_t j = csp.find(';', i);
    if (j == std::string_view::npos) j = csp.size();
    const auto tokens = split_ws(csp.substr(i, j - i));
    i = j + 1;
    if (tokens.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    for (size_t t = 0; t < tokens.size(); ++t) {
      if (t) out.push_back(' ');
      out.append(tokens[t]);
    }
    if (tokens[0] == "script-src") {
      for (const auto h : hashes) {
        out.push_back(' ');
        out.append(h);
      }
    }
    out.push_back(';');
  }
  return out;
}

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A start tag named `name` at `i` ("<name" and then the tag's end or its attributes: "<head" is
// not "<header").
bool start_tag_at(std::string_view html, size_t i, std::string_view name) {
  const size_t n = name.size() + 1;
  // The size test guarantees a character after the name for the check that follows: for "<head>"
  // at 0, n is 5 and html[5] is the ">".
  if (i + n >= html.size() || html[i] != '<' || !ascii_iequal(html.substr(i + 1, name.size()), name)) return false;
  const char next = html[i + n];
  return next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next));
}

// Where the <head> start tag ends (just past its ">"), when only white space, comments, the doctype
// and the <html> start tag come before it, so that nothing of the page can come before an element
// put first in it; npos otherwise, or when a comment or tag is left open.
size_t head_tag_end(std::string_view html) {
  // For "<!doctype html><html><head>" the position moves from 0 to 15, then 21, and the result is
  // 27, just past the head tag.
  size_t i = 0;
  bool html_seen = false;
  while (i < html.size()) {
    if (std::isspace(static_cast<unsigned char>(html[i]))) {
      ++i;
      continue;
    }
    size_t close = std::string_view::npos;
    if (html.substr(i, 4) == "<!--") {
      close = html.find("-->", i + 4);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 3;
      continue;
    }
    // Once <html> has been seen, a doctype or a second <html> tag matches no branch and the search
    // gives up.
    if (!html_seen && i + 9 <= html.size() && ascii_iequal(html.substr(i, 9), "<!doctype")) {
      close = html.find('>', i);
    } else if (!html_seen && start_tag_at(html, i, "html")) {
      html_seen = true;
      close = html.find('>', i);
    } else if (start_tag_at(html, i, "head")) {
      close = html.find('>', i);
      return close == std::string_view::npos ? std::string_view::npos : close + 1;
    } else {
      return std::string_view::npos;
    }
    if (close == std::string_view::npos) return std::string_view::npos;
    i = close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

// A policy in a meta element does not govern content that comes before it, so it goes directly
// after the <head> tag. When head_tag_end finds no such place the answer is nullopt and no page is
// produced.
std::optional<std::string> shell_with_policy_element(std::string_view html, std::string_view csp) {
  const size_t at = head_tag_end(html);
  if (at == std::string_view::npos) return std::nullopt;
  std::string policy;
  size_t i = 0;
  while (i < csp.size()) {
    size_t j = csp.find(';', i);
    if (j == std::string_view::npos) j = csp.size();
    const std::string_view directive = csp.substr(i, j - i);
    i = j + 1;
    const auto tokens = split_ws(directive);
    if (tokens.empty()) continue;
    // The lower-case copy serves only the comparison below; the output keeps the directive's own
    // spelling.
    std::string name(tokens[0]);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Directives such as frame-ancestors and sandbox have no effect in a meta element, so they are
    // left out here.
    if (name == "frame-ancestors" || name == "report-uri" || name == "report-to" || name == "sandbox") continue;
    if (!policy.empty()) policy.push_back(' ');
    for (size_t t = 0; t < tokens.size(); ++t) {
      if (t) policy.push_back(' ');
      policy.append(tokens[t]);
    }
    policy.push_back(';');
  }
  std::string element = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // The policy sits inside a double-quoted attribute, where a raw quotation mark would end the
  // value early.
  for (char c : policy) {
    switch (c) {
      case '&': element += "&amp;"; break;
      case '"': element += "&quot;"; break;
      case '<': element += "&lt;"; break;
      case '>': element += "&gt;"; break;
      default: element.push_back(c);
    }
  }
  element += "\">";
  std::string out;
  out.reserve(html.size() + element.size());
  out.append(html.substr(0, at)).append(element).append(html.substr(at));
  return out;
}

// Answers nullopt when there is no asset table, when no candidate is found, or when the entry
// found cannot be decompressed; in the last case later candidates are not tried.
std::optional<ServedAsset> serve_asset(const AppContext& ctx, std::string_view request_path) {
  if (!ctx.assets) return std::nullopt;
  for (const std::string& key : asset_key_candidates(request_path)) {
    const AssetTable::Entry* entry = ctx.assets->find(key);
    if (!entry) continue;
    auto body = ctx.assets->decompress(*entry);
    if (!body) return std::nullopt;
    ServedAsset out;
    // The key of the entry found, not the requested path, decides the type and the hashes:
    // "/about" served from "/about.html" is handled as HTML.
    out.key = std::string(entry->key);
    // The type is worked out from the body's bytes, so this must come before the body is moved
    // out.
    out.content_type = asset_content_type(out.key, *body);
    out.body = std::move(*body);
    if (ends_with(out.key, ".html")) {
      const auto hashes = ctx.assets->policy_hashes(out.key);
      out.csp = policy_with_hashes(ctx.config.csp, hashes);
    }
    return out;
  }
  return std::nullopt;
}

// ---- permissions ----

namespace {

// fnmatch needs terminated strings, hence the copies. With no flags set, "*" also matches "/", so
// "a*" matches "a/b/c". An fnmatch error counts as no match.
bool glob_match(std::string_view pattern, std::string_view text) {
  const std::string p(pattern), t(text);
  return fnmatch(p.c_str(), t.c_str(), 0) == 0;
}

bool any_match(std::span<const std::string_view> patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view p) { return glob_match(p, label); });
}

// The one label is tried against both the window and the webview patterns, and a match in either
// is enough. An entry with neither list filled applies to nothing.
bool entry_applies(const Authority::Entry& e, std::string_view window_label, bool local_origin) {
  // Remote origins are never granted, so only the local page can match.
  if (!e.local || !local_origin) return false;
  return any_match(e.windows, window_label) || any_match(e.webviews, window_label);
}

// A null command, meaning the lookup found nothing, does not apply. For check_command that reads
// as "not denied" on the deny side and "not allowed" on the allow side.
bool command_applies(const Authority::Command* c, std::string_view window_label, bool local_origin) {
  if (!c) return false;
  return std::any_of(c->entries.begin(), c->entries.end(), [&](const Authority::Entry& e) {
    return entry_applies(e, window_label, local_origin);
  });
}

}  // namespace

std::optional<std::string> check_command(const AppContext& ctx, std::string_view command_key,
                                         std::string_view window_label, bool local_origin) {
  const Authority* acl = ctx.authority;
  const bool plugin_command = starts_with(command_key, "plugin:");
  // Without a declared app manifest, the application's own commands pass with no further check.
  // Plugin commands do not take this exit, and a null authority falls through to the refusal.
  if (!plugin_command && acl && !acl->app_manifest_declared()) return std::nullopt;
  const auto refuse = [&] { return "Command " + std::string(command_key) + " not allowed by ACL"; };
  if (!acl) return refuse();
  // Denials are tested first, so a command both denied and allowed for the same window is refused.
  if (command_applies(acl->find_denied(command_key), window_label, local_origin)) return refuse();
  if (!command_applies(acl->find_allowed(command_key), window_label, local_origin)) return refuse();
  return std::nullopt;
}

// Matches the URL against the scopes of the fetch command plus the global "http" scope. The
// entries' windows are not considered here; check_command looks at those.
std::optional<std::string> check_http_url(const AppContext& ctx, std::string_view url) {
  const auto refuse = [&] {
    return "url not allowed on the configured scope: " + std::string(url);
  };
  const Authority* acl = ctx.authority;
  if (!acl) return refuse();

  // Schemes are case-insensitive; the patterns are written in lower case.
  std::string subject(url);
  // Only the part before the first colon is lowered, so "HTTPS:" becomes "https:" and the rest
  // keeps its case. The refusal text still quotes the URL as given.
  const size_t colon = subject.find(':');
  if (colon != std::string::npos)
    std::transform(subject.begin(), subject.begin() + static_cast<std::ptrdiff_t>(colon),
                   subject.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  std::vector<const Authority::Scope*> scopes;
  if (const auto* fetch = acl->find_allowed("plugin:http|fetch"))
    for (const auto& e : fetch->entries)
      if (e.scope)
        if (const auto* s = acl->scope(e.scope)) scopes.push_back(s);
  if (const auto* g = acl->global_scope("http")) scopes.push_back(g);

  const auto matches = [&](std::span<const Authority::ScopeValue> values) {
    return std::any_of(values.begin(), values.end(), [&](const Authority::ScopeValue& v) {
      return v.field == "url" && glob_match(v.pattern, subject);
    });
  };
  bool allowed = false;
  // An allow match does not end the loop, because a deny in a later scope must still win. With no
  // scopes at all, `allowed` stays false and the URL is refused.
  for (const auto* s : scopes) {
    if (matches(s->deny)) return refuse();
    allowed = allowed || matches(s->allow);
  }
  return allowed ? std::nullopt : std::optional<std::string>(refuse());
}

}  // namespace kvx
