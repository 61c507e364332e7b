// The compiled-in configuration, package information and default window icon.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "test_support.h"

namespace kvx {
namespace {

// Pins the values compiled into the context, so a change to the configuration has to be repeated
// here. Each test builds a fresh context and copies out the part it needs. Most compare with
// literals; the icon test instead decodes the icon file itself and compares pixel by pixel, and
// the policy test first splits the text into directives. The hook test, present only with
// KVX_TEST_HOOKS, drives construction through an environment variable.
TEST(Config, IdentityAndWindow) {
  const AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.config.product_name, "Korvanex");
  EXPECT_EQ(ctx.config.version, "0.3.0");
  EXPECT_EQ(ctx.config.identifier, "com.pelmora.dev");
  EXPECT_EQ(ctx.package.name, "Korvanex");
  EXPECT_EQ(ctx.package.version, "0.3.0");
  // Fatal on a mismatch, because the next line takes a reference to the first element.
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const WindowConfig& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Korvanex");
  EXPECT_EQ(w.width, 1200.0);
  EXPECT_EQ(w.height, 800.0);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible && w.focus);
  EXPECT_TRUE(w.decorations && w.shadow && w.drag_drop_enabled);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.incognito);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.use_https_scheme);
  EXPECT_EQ(ctx.config.build.dev_url, "http://localhost:1420/");
  EXPECT_EQ(ctx.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(ctx.config.plugins.empty());
}

// Seven directives, each ended by ";", with the shell's own scheme names.
TEST(Config, SecurityPolicyDirectives) {
  const std::string csp = build_app_context().config.csp;
  std::vector<std::pair<std::string, std::string>> directives;
  size_t start = 0;
  // Each round takes the text up to the next ";" and moves start just past it, so after the loop
  // start marks whatever follows the last ";".
  for (size_t semi; (semi = csp.find(';', start)) != std::string::npos; start = semi + 1) {
    std::string d = csp.substr(start, semi - start);
    d.erase(0, d.find_first_not_of(' '));
    const size_t space = d.find(' ');
    // Splits at the first space only: "img-src 'self' data: https:" gives "img-src" and "'self'
    // data: https:". A directive without a space would appear as both name and value, since npos +
    // 1 wraps to 0.
    directives.emplace_back(d.substr(0, space), d.substr(space + 1));
  }
  EXPECT_EQ(csp.substr(start), "");  // the last directive is ended by ";" too
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"default-src", "'self' kvx-ipc: korvanex:"},
      {"img-src", "'self' data: https:"},
      {"connect-src", "'self' kvx-ipc://localhost korvanex://localhost http://localhost:* https: http:"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"script-src", "'self' 'unsafe-eval'"},
      {"object-src", "'none'"},
      {"frame-ancestors", "'none'"},
  };
  EXPECT_EQ(directives, expected);
}

// The window icon is the icon file's first image, turned from bottom-up BGRA rows into top-down RGBA.
TEST(Config, DefaultWindowIconIsTheFirstIconImage) {
  const Icon icon = build_app_context().default_window_icon;
  ASSERT_EQ(icon.width, 48u);
  ASSERT_EQ(icon.height, 48u);
  // 48 * 48 pixels of 4 bytes each.
  ASSERT_EQ(icon.rgba.size(), 9216u);

  const std::string ico = test::read_bytes(std::string(KVX_CONFIG_DIR) + "/icons/icon.ico");
  // Reads a little-endian number from its highest byte down: 01 02 00 00 gives 513. The cast keeps
  // bytes above 127 from being sign-extended, and at() throws if the file is too short.
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(ico.at(at + i));
    return v;
  };
  ASSERT_EQ(static_cast<unsigned char>(ico.at(6)), 48);  // the first directory entry
  // The first directory entry follows the 6-byte file header and holds its image's offset at byte
  // 12. The 40 skips the bitmap header in front of the pixels.
  const size_t pixels = u32(6 + 12) + 40;
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 48; ++x) {
      // Rows are stored bottom-up, so the top left pixel (0, 0) is read from row 47, (47 * 48 + 0)
      // * 4 = 9024 bytes into the pixels.
      const size_t src = pixels + ((47 - y) * 48 + x) * 4;
      const uint8_t* dst = icon.rgba.data() + (y * 48 + x) * 4;
      const uint8_t expected[4] = {static_cast<uint8_t>(ico[src + 2]), static_cast<uint8_t>(ico[src + 1]),
                                   static_cast<uint8_t>(ico[src]), static_cast<uint8_t>(ico[src + 3])};
      // Fatal, so a wrong decode reports its first bad pixel and not up to 2304 of them.
      ASSERT_TRUE(std::equal(expected, expected + 4, dst)) << "pixel " << x << "," << y;
    }
  EXPECT_EQ(icon.rgba[3], 0);  // the rounded corner is transparent
}

TEST(Config, ExecutableResourceValues) {
  const ExecutableResources r = build_app_context().config.resources;
  // Copied into vectors because plain arrays would be compared by address.
  EXPECT_EQ(std::vector<uint16_t>(r.file_version, r.file_version + 4), (std::vector<uint16_t>{0, 3, 0, 0}));
  EXPECT_EQ(std::vector<uint16_t>(r.product_version, r.product_version + 4), (std::vector<uint16_t>{0, 3, 0, 0}));
  EXPECT_EQ(r.code_page, 0x04b0);
  EXPECT_EQ(r.language, 0);
  const std::vector<std::pair<std::string, std::string>> strings = {{"CompanyName", "pelmora"},
                                                                    {"FileDescription", "Korvanex"},
                                                                    {"FileVersion", "0.2.0"},
                                                                    {"ProductName", "Korvanex"},
                                                                    {"ProductVersion", "0.2.0"}};
  EXPECT_EQ(r.strings, strings);
  EXPECT_EQ(r.icon_group_id, 32512u);
  EXPECT_EQ(r.icon_sizes, (std::vector<uint32_t>{48, 32, 16, 256}));
  EXPECT_EQ(r.packaging_marker, "UNK");
}

#ifdef KVX_TEST_HOOKS
TEST(Config, TestHookMakesConstructionFail) {
  setenv("KORVANEX_TEST_CONTEXT_FAIL", "1", 1);
  EXPECT_THROW(build_app_context(), std::exception);
  setenv("KORVANEX_TEST_CONTEXT_FAIL", "0", 1);
  EXPECT_NO_THROW(build_app_context());
  // Both expectations above are non-fatal, so this line is reached even when they fail and later
  // tests in the process can build a context.
  unsetenv("KORVANEX_TEST_CONTEXT_FAIL");
}
#endif

}  // namespace
}  // namespace kvx
