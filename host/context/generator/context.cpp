// Generates the configuration, package information, default window icon and command authority.

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "host/context/generator/emit.h"
#include "host/context/generator/generator.h"

namespace fs = std::filesystem;

namespace kvxgen {

namespace {

struct IconImage {
  uint32_t size = 0;
  std::string rgba;  // only for the first image
};

uint32_t le16(std::string_view d, size_t at) {
  return static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8);
}
uint32_t le32(std::string_view d, size_t at) { return le16(d, at) | (le16(d, at + 2) << 16); }

// The executable's icon: its directory gives the sizes; its first image, a 32-bit bitmap, becomes
// the default window icon (RGBA, rows top to bottom).
std::vector<IconImage> read_icon(const std::string& path) {
  const std::string d = read_file(path);
  if (d.size() < 6 || le16(d, 0) != 0 || le16(d, 2) != 1) throw std::runtime_error(path + ": not an icon file");
  const uint32_t count = le16(d, 4);
  if (count == 0 || d.size() < 6 + 16 * count) throw std::runtime_error(path + ": truncated icon directory");
  std::vector<IconImage> images;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    const uint32_t w = static_cast<unsigned char>(d[e]) ? static_cast<unsigned char>(d[e]) : 256;
    const uint32_t h = static_cast<unsigned char>(d[e + 1]) ? static_cast<unsigned char>(d[e + 1]) : 256;
    if (w != h) throw std::runtime_error(path + ": icon images must be square");
    const uint32_t bytes = le32(d, e + 8), offset = le32(d, e + 12);
    if (offset > d.size() || bytes > d.size() - offset) throw std::runtime_error(path + ": image outside the file");
    IconImage img{w, {}};
    if (i == 0) {
      const std::string_view bmp = std::string_view(d).substr(offset, bytes);
      if (bmp.size() < 40 || le32(bmp, 0) != 40 || le32(bmp, 4) != w || le32(bmp, 8) != 2 * h ||
          le16(bmp, 14) != 32 || le32(bmp, 16) != 0)
        throw std::runtime_error(path + ": the first image must be an uncompressed 32-bit bitmap");
      const size_t row = size_t{w} * 4;
      if (bmp.size() < 40 + row * h) throw std::runtime_error(path + ": first image truncated");
      img.rgba.resize(row * h);
      for (uint32_t y = 0; y < h; ++y) {
        const std::string_view src = bmp.substr(40 + row * (h - 1 - y), row);  // stored bottom-up
        for (uint32_t x = 0; x < w; ++x) {
          img.rgba[y * row + x * 4 + 0] = src[x * 4 + 2];
          img.rgba[y * row + x * 4 + 1] = src[x * 4 + 1];
          img.rgba[y * row + x * 4 + 2] = src[x * 4 + 0];
          img.rgba[y * row + x * 4 + 3] = src[x * 4 + 3];
        }
      }
    }
    images.push_back(std::move(img));
  }
  return images;
}

void check_keys(const Json& j, std::initializer_list<const char*> allowed, const std::string& what) {
  if (!j.is_object()) throw std::runtime_error(what + ": expected an object");
  for (const auto& [k, v] : j.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || k == a;
    if (!known) throw std::runtime_error(what + ": unknown field \"" + k + "\"");
  }
}

std::string text(const Json& j, const char* key, const std::string& what) {
  if (!j.contains(key) || !j[key].is_string()) throw std::runtime_error(what + ": \"" + key + "\" must be a text");
  return j[key].get<std::string>();
}

std::string build_csp(const Json& csp) {
  if (!csp.is_object() || csp.empty()) throw std::runtime_error("security.csp: expected directives");
  std::string out;
  const std::regex token(R"([^\s;,]+)");
  for (const auto& [name, sources] : csp.items()) {
    if (!std::regex_match(name, std::regex(R"([a-z-]+)")))
      throw std::runtime_error("security.csp: bad directive name " + name);
    if (!sources.is_array() || sources.empty())
      throw std::runtime_error("security.csp: " + name + " needs sources");
    if (!out.empty()) out += ' ';
    out += name;
    for (const auto& s : sources) {
      if (!s.is_string() || !std::regex_match(s.get<std::string>(), token))
        throw std::runtime_error("security.csp: bad source in " + name);
      out += ' ' + s.get<std::string>();
    }
    out += ';';
  }
  return out;
}

std::string bool_text(bool b) { return b ? "true" : "false"; }

// Errors name the file, so a broken input is found at once.
template <typename Fn>
auto from_file(const std::string& path, Fn&& fn) {
  try {
    return fn(Json::parse(read_file(path)));
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace

void generate_context(const ContextOptions& opt) {
  const fs::path config_dir = fs::path(opt.config).parent_path();
  const Json cfg = from_file(opt.config, [](Json j) { return j; });
  check_keys(cfg, {"product_name", "version", "identifier", "windows", "security", "build", "bundle", "plugins",
                   "executable_resources"},
             "configuration");
  std::ostringstream o;
  o << "// Generated from " << opt.config << ", " << opt.capability << " and " << opt.permissions
    << "; do not edit.\n#include <cstdint>\n#include <string_view>\n\n#include \"host/context/generated.h\"\n\n";
  o << "namespace {\n";

  // ---- identity ----
  const std::string product = text(cfg, "product_name", "configuration");
  const std::string version = text(cfg, "version", "configuration");
  const std::string identifier = text(cfg, "identifier", "configuration");
  if (!std::regex_match(version, std::regex(R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))")))
    throw std::runtime_error("configuration: version must be major.minor.patch: " + version);
  if (!std::regex_match(identifier, std::regex(R"([A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)")))
    throw std::runtime_error("configuration: identifier must be in reverse-domain form: " + identifier);

  // ---- icon ----
  const Json& res = cfg.at("executable_resources");
  check_keys(res, {"file_version", "product_version", "file_os", "file_type", "translation", "strings", "icon_group",
                   "manifest_dependency", "packaging_marker"},
             "executable_resources");
  const Json& group = res.at("icon_group");
  check_keys(group, {"id", "file"}, "executable_resources.icon_group");
  const auto images = read_icon((config_dir / text(group, "file", "icon_group")).string());
  const IconImage& first = images.front();
  o << "alignas(16) constexpr uint8_t kIcon[" << first.rgba.size() << "] = {";
  for (size_t i = 0; i < first.rgba.size(); ++i)
    o << (i % 24 ? "" : "\n    ") << static_cast<unsigned>(static_cast<unsigned char>(first.rgba[i])) << ",";
  o << "\n};\n\n";

  // ---- authority ----
  std::map<std::string, Manifest> manifests;
  std::vector<fs::path> manifest_files;
  for (const auto& e : fs::directory_iterator(opt.permissions))
    if (e.is_regular_file() && e.path().extension() == ".json") manifest_files.push_back(e.path());
  std::sort(manifest_files.begin(), manifest_files.end());
  for (const auto& f : manifest_files) {
    Manifest m = from_file(f.string(), [](const Json& j) { return parse_manifest(j); });
    const std::string key = m.key;
    if (!manifests.emplace(key, std::move(m)).second) throw std::runtime_error("two manifests for " + key);
  }
  const Capability cap = from_file(opt.capability, [](const Json& j) { return parse_capability(j); });
  const Resolved acl = resolve(manifests, cap);

  const auto views = [](const std::vector<std::string>& list) {
    std::string s;
    for (const auto& v : list) s += cpp_view(v) + ", ";
    return s;
  };
  const auto span_of = [](const std::string& type, const std::string& array, size_t n) {
    std::string s = "std::span<const ";
    s.append(type).append(">(");
    if (n) s.append(array).append(", ").append(std::to_string(n));
    s.append(")");
    return s;
  };
  o << "using kvx::Authority;\n";
  if (!cap.windows.empty()) o << "constexpr std::string_view kWindows[] = {" << views(cap.windows) << "};\n";
  if (!cap.webviews.empty()) o << "constexpr std::string_view kWebviews[] = {" << views(cap.webviews) << "};\n";
  const std::string windows_span = span_of("std::string_view", "kWindows", cap.windows.size());
  const std::string webviews_span = span_of("std::string_view", "kWebviews", cap.webviews.size());

  const auto emit_commands = [&](const std::map<std::string, std::vector<ResolvedEntry>>& table,
                                 const std::string& prefix) {
    size_t i = 0;
    for (const auto& [key, entries] : table) {
      o << "constexpr Authority::Entry " << prefix << i++ << "[] = {";
      for (const auto& e : entries)
        o << "{" << windows_span << ", " << webviews_span << ", " << bool_text(e.local) << ", " << e.scope << "u}, ";
      o << "};\n";
    }
    if (!table.empty()) {
      o << "constexpr Authority::Command " << prefix << "Table[] = {\n";
      i = 0;
      for (const auto& [key, entries] : table)
        o << "    {" << cpp_view(key) << ", " << span_of("Authority::Entry", prefix + std::to_string(i++), entries.size())
          << "},\n";
      o << "};\n";
    }
    return span_of("Authority::Command", prefix + "Table", table.size());
  };
  const std::string allowed_span = emit_commands(acl.allowed, "kAllowed");
  const std::string denied_span = emit_commands(acl.denied, "kDenied");

  size_t value_arrays = 0;
  const auto emit_values = [&](const std::vector<Json>& values) {
    if (values.empty()) return std::string("std::span<const Authority::ScopeValue>()");
    const std::string name = "kValues" + std::to_string(value_arrays++);
    o << "constexpr Authority::ScopeValue " << name << "[] = {";
    for (const auto& v : values)
      o << "{" << cpp_view(v.begin().key()) << ", " << cpp_view(v.begin().value().get<std::string>()) << "}, ";
    o << "};\n";
    return span_of("Authority::ScopeValue", name, values.size());
  };
  std::vector<std::string> scope_lines, global_lines;
  for (const auto& [number, scope] : acl.scopes) {
    const std::string allow = emit_values(scope.allow), deny = emit_values(scope.deny);
    scope_lines.push_back(std::string("{").append(std::to_string(number)).append("u, {").append(allow).append(", ").append(deny).append("}}"));
  }
  for (const auto& [plugin, scope] : acl.globals) {
    const std::string allow = emit_values(scope.allow), deny = emit_values(scope.deny);
    global_lines.push_back(std::string("{").append(cpp_view(plugin)).append(", {").append(allow).append(", ").append(deny).append("}}"));
  }
  const auto emit_list = [&](const std::string& type, const std::string& name, const std::vector<std::string>& lines) {
    if (lines.empty()) return span_of(type, name, 0);
    o << "constexpr " << type << " " << name << "[] = {\n";
    for (const auto& l : lines) o << "    " << l << ",\n";
    o << "};\n";
    return span_of(type, name, lines.size());
  };
  const std::string scopes_span = emit_list("Authority::NumberedScope", "kScopes", scope_lines);
  const std::string globals_span = emit_list("Authority::GlobalScope", "kGlobals", global_lines);
  o << "constexpr Authority kAuthority{" << allowed_span << ",\n    " << denied_span << ",\n    " << scopes_span
    << ",\n    " << globals_span << ",\n    " << bool_text(acl.app_manifest_declared) << "};\n";
  o << "}  // namespace\n\nnamespace kvx::generated {\n\n";

  // ---- configuration ----
  o << "AppConfig app_config() {\n  AppConfig c;\n"
    << "  c.product_name = " << cpp_literal(product) << ";\n"
    << "  c.version = " << cpp_literal(version) << ";\n"
    << "  c.identifier = " << cpp_literal(identifier) << ";\n";
  const Json& windows = cfg.at("windows");
  if (!windows.is_array() || windows.empty()) throw std::runtime_error("configuration: no window");
  for (const auto& w : windows) {
    static const char* kBools[] = {"resizable", "maximizable", "minimizable", "closable", "fullscreen", "maximized",
                                   "visible", "focus", "decorations", "drag_drop_enabled", "center", "shadow",
                                   "transparent", "always_on_top", "always_on_bottom", "visible_on_all_workspaces",
                                   "skip_taskbar", "content_protected", "focusable", "incognito",
                                   "zoom_hotkeys_enabled", "browser_extensions_enabled", "use_https_scheme"};
    for (const auto& [k, v] : w.items()) {
      bool known = k == "label" || k == "url" || k == "title" || k == "width" || k == "height";
      for (const char* b : kBools) known = known || k == b;
      if (!known) throw std::runtime_error("configuration window: unknown field \"" + k + "\"");
    }
    o << "  {\n    WindowConfig w;\n"
      << "    w.label = " << cpp_literal(text(w, "label", "window")) << ";\n"
      << "    w.url = " << cpp_literal(text(w, "url", "window")) << ";\n"
      << "    w.title = " << cpp_literal(text(w, "title", "window")) << ";\n";
    for (const char* dim : {"width", "height"}) {
      if (!w.contains(dim) || !w[dim].is_number() || w[dim].get<double>() <= 0)
        throw std::runtime_error(std::string("window: \"") + dim + "\" must be a positive number");
      std::ostringstream num;
      num.precision(17);
      num << w[dim].get<double>();
      o << "    w." << dim << " = " << num.str() << ";\n";
    }
    for (const char* b : kBools)
      if (w.contains(b)) {
        if (!w[b].is_boolean()) throw std::runtime_error(std::string("window: \"") + b + "\" must be true or false");
        o << "    w." << b << " = " << bool_text(w[b].get<bool>()) << ";\n";
      }
    o << "    c.windows.push_back(std::move(w));\n  }\n";
  }
  const Json& security = cfg.at("security");
  check_keys(security, {"csp"}, "security");
  o << "  c.csp = " << cpp_literal(build_csp(security.at("csp"))) << ";\n";

  const Json& build = cfg.at("build");
  check_keys(build, {"dev_url", "frontend_dist"}, "build");
  const std::string dev_url = text(build, "dev_url", "build");
  if (!std::regex_match(dev_url, std::regex(R"(https?://[A-Za-z0-9.-]+(:\d{1,5})?/.*)")))
    throw std::runtime_error("build.dev_url is not an http address: " + dev_url);
  o << "  c.build.dev_url = " << cpp_literal(dev_url) << ";\n"
    << "  c.build.frontend_dist = " << cpp_literal(text(build, "frontend_dist", "build")) << ";\n";

  const Json& bundle = cfg.at("bundle");
  check_keys(bundle, {"icons"}, "bundle");
  for (const auto& icon : bundle.at("icons")) {
    const std::string rel = icon.get<std::string>();
    if (!fs::is_regular_file(config_dir / rel)) throw std::runtime_error("bundle icon missing: " + rel);
    o << "  c.bundle_icons.push_back(" << cpp_literal(rel) << ");\n";
  }
  const Json& plugins = cfg.at("plugins");
  if (!plugins.is_object()) throw std::runtime_error("plugins: expected an object");
  for (const auto& [name, settings] : plugins.items())
    o << "  c.plugins.emplace_back(" << cpp_literal(name) << ", " << cpp_literal(settings.dump()) << ");\n";

  // ---- executable resources ----
  const auto version4 = [&](const char* key) {
    const Json& v = res.at(key);
    if (!v.is_array() || v.size() != 4) throw std::runtime_error(std::string("executable_resources.") + key);
    std::string s;
    for (const auto& n : v) s += std::to_string(n.get<uint16_t>()) + ", ";
    return s;
  };
  o << "  {\n    auto& r = c.resources;\n"
    << "    const uint16_t fv[] = {" << version4("file_version") << "};\n"
    << "    const uint16_t pv[] = {" << version4("product_version") << "};\n"
    << "    for (int i = 0; i < 4; ++i) r.file_version[i] = fv[i], r.product_version[i] = pv[i];\n"
    << "    r.file_os = " << cpp_literal(text(res, "file_os", "executable_resources")) << ";\n"
    << "    r.file_type = " << cpp_literal(text(res, "file_type", "executable_resources")) << ";\n";
  const Json& tr = res.at("translation");
  if (!tr.is_array() || tr.size() != 2) throw std::runtime_error("executable_resources.translation: two values");
  o << "    r.language = " << std::stoul(tr[0].get<std::string>(), nullptr, 16) << ";\n"
    << "    r.code_page = " << std::stoul(tr[1].get<std::string>(), nullptr, 16) << ";\n";
  for (const auto& pair : res.at("strings")) {
    if (!pair.is_array() || pair.size() != 2) throw std::runtime_error("executable_resources.strings: pairs");
    o << "    r.strings.emplace_back(" << cpp_literal(pair[0].get<std::string>()) << ", "
      << cpp_literal(pair[1].get<std::string>()) << ");\n";
  }
  o << "    r.icon_group_id = " << group.at("id").get<uint32_t>() << ";\n";
  for (const auto& img : images) o << "    r.icon_sizes.push_back(" << img.size << ");\n";
  o << "    r.manifest_dependency = " << cpp_literal(text(res, "manifest_dependency", "executable_resources")) << ";\n"
    << "    r.packaging_marker = " << cpp_literal(text(res, "packaging_marker", "executable_resources")) << ";\n"
    << "  }\n";
  o << "  return c;\n}\n\n";

  o << "PackageInfo package_info() {\n  PackageInfo p;\n  p.name = " << cpp_literal(product)
    << ";\n  p.version = " << cpp_literal(version) << ";\n  return p;\n}\n\n";
  o << "Icon default_window_icon() { return {" << first.size << ", " << first.size
    << ", std::span<const uint8_t>(kIcon, sizeof kIcon)}; }\n\n";
  o << "const Authority& authority() { return kAuthority; }\n\n}  // namespace kvx::generated\n";
  write_file(opt.out_cpp, o.str());
}

}  // namespace kvxgen
