#pragma once
// The compiled-in application context: configuration, default window icon, asset table and the
// resolved command authority. Everything here is generated at build time; nothing is read from disk.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

struct WindowConfig {
  std::string label;  // "main"
  std::string url;    // "index.html"
  std::string title;  // "Korvanex"
  double width = 0;   // 1200
  double height = 0;  // 800
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool drag_drop_enabled = true;
  bool center = false;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool focusable = true;
  bool incognito = false;  // false: local storage survives restarts
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
};

// Used only while building or developing; the executable always serves the embedded table.
struct BuildConfig {
  std::string dev_url;        // "http://localhost:1420/"
  std::string frontend_dist;  // relative to the configuration folder
};

// Values of the Windows-only executable resources (version block, icon group, manifest, packaging
// marker). Nothing reads them on Linux; they are kept so the configuration stays complete.
struct ExecutableResources {
  uint16_t file_version[4] = {0, 0, 0, 0};
  uint16_t product_version[4] = {0, 0, 0, 0};
  std::string file_os;    // "VOS_NT_WINDOWS32"
  std::string file_type;  // "VFT_APP"
  uint16_t language = 0;
  uint16_t code_page = 0;
  std::vector<std::pair<std::string, std::string>> strings;  // version block strings, in order
  uint32_t icon_group_id = 0;
  std::vector<uint32_t> icon_sizes;    // pixel sizes of the icon group's images, in order
  std::string manifest_dependency;     // the one dependency of the application manifest
  std::string packaging_marker;        // "UNK": not produced by an installer packager
};

struct AppConfig {
  std::string product_name;  // "Korvanex"
  std::string version;       // "0.3.0"
  std::string identifier;    // "com.pelmora.dev"
  std::vector<WindowConfig> windows;
  std::string csp;  // the configured policy, before script hashes are added
  BuildConfig build;
  std::vector<std::string> bundle_icons;  // packaging icon list, in order
  std::vector<std::pair<std::string, std::string>> plugins;  // plugin -> JSON settings; empty
  ExecutableResources resources;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
};

struct Icon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;  // width * height * 4 bytes, static storage
};

// One answer of the asset scheme for a request path.
struct ServedAsset {
  std::string key;           // table key that was served, e.g. "/index.html"
  std::string content_type;  // e.g. "text/html"
  std::string body;          // decompressed bytes
  std::optional<std::string> csp;  // Content-Security-Policy header value; only for ".html"
};

class Authority;   // resolved command authority (generated): host/context/authority.h
class AssetTable;  // embedded Brotli streams (generated): host/context/asset_table.h

struct AppContext {
  AppConfig config;
  PackageInfo package;
  Icon default_window_icon;
  // Constant data of the executable: valid for the whole run, safe to read from any thread.
  const Authority* authority = nullptr;
  const AssetTable* assets = nullptr;
};

// Builds the context. Throws on failure (the start-up thread turns that into exit status 101).
// Builds with KVX_TEST_HOOKS fail on purpose when KORVANEX_TEST_CONTEXT_FAIL=1 is set.
AppContext build_app_context();

// Asset scheme: the answer for a request path ("/", "/index.html", "assets/x.js?v=1", ...);
// std::nullopt when nothing can be served (the shell answers 404).
std::optional<ServedAsset> serve_asset(const AppContext& ctx, std::string_view request_path);

// Permission check for plugin commands ("plugin:<plugin>|<command>"). std::nullopt when allowed,
// otherwise the error text "Command <key> not allowed by ACL". Names without "plugin:" are not checked.
std::optional<std::string> check_command(const AppContext& ctx, std::string_view command_key,
                                         std::string_view window_label, bool local_origin);

// HTTP client scope check. std::nullopt when allowed, otherwise
// "url not allowed on the configured scope: <url>".
std::optional<std::string> check_http_url(const AppContext& ctx, std::string_view url);

}  // namespace kvx
