#pragma once
// The HTTP client plugin ("plugin:http|..."): fetch, fetch_send, fetch_read_body, fetch_cancel,
// fetch_cancel_body, on libcurl.

#include <memory>

#include "shell/core/plugin.h"

namespace kvx::shell {

std::unique_ptr<Plugin> make_http_plugin();

}  // namespace kvx::shell
