#include "shell/core/http/http_plugin.h"

namespace kvx::shell {
namespace {

// Placeholder until the libcurl client lands: refuses every call.
class HttpPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "http"; }
  bool handle(PluginCall call) override {
    call.responder->reject("HTTP client is not available");
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin() { return std::make_unique<HttpPlugin>(); }

}  // namespace kvx::shell
