#pragma once
// The HTTP client plugin ("plugin:http|..."): fetch, fetch_send, fetch_read_body, fetch_cancel,
// fetch_cancel_body, on libcurl. A body read answers raw bytes: a chunk of the body followed by
// one byte, 0 when more may follow and 2 when that chunk ends the body; or the single byte 1 when
// the body has ended.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/plugin.h"

namespace kvx::shell {

// The client's cookie file, inside the application data folder.
inline constexpr const char* kHttpCookieFileName = "http-cookies.txt";

// URL scope check: std::nullopt when the URL may be fetched, else the error text.
using HttpUrlCheck = std::function<std::optional<std::string>(std::string_view url)>;

struct HttpPluginOptions {
  // Used for the request URL and for every redirect target. Empty: the application context's
  // scope check when the context is available, else http and https URLs only.
  HttpUrlCheck check_url;
};

std::unique_ptr<Plugin> make_http_plugin();
std::unique_ptr<Plugin> make_http_plugin(HttpPluginOptions options);

// The scope check used without an application context: http:// and https:// URLs only, with the
// text "url not allowed on the configured scope: <url>" otherwise.
std::optional<std::string> check_http_scheme(std::string_view url);

}  // namespace kvx::shell
