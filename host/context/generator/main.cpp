// kvx_ctxgen: writes the generated sources of the application context at build time.
//   kvx_ctxgen assets  --dir D --name N --function F --out-cpp X.cpp --out-bin X.bin [--quality Q]
//   kvx_ctxgen context --config C --capability K --permissions P --out-cpp X.cpp

#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "host/context/generator/generator.h"

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: kvx_ctxgen assets|context --option value ...");
    const std::string mode = argv[1];
    std::map<std::string, std::string> opts;
    for (int i = 2; i < argc; i += 2) {
      const std::string name = argv[i];
      if (name.rfind("--", 0) != 0 || i + 1 >= argc) throw std::runtime_error("bad option " + name);
      opts[name.substr(2)] = argv[i + 1];
    }
    const auto need = [&](const char* name) {
      auto it = opts.find(name);
      if (it == opts.end()) throw std::runtime_error(std::string("missing --") + name);
      return it->second;
    };
    if (mode == "assets") {
      kvxgen::AssetOptions o;
      o.dir = need("dir");
      o.name = need("name");
      o.function = need("function");
      o.out_cpp = need("out-cpp");
      o.out_bin = need("out-bin");
      if (opts.count("quality")) o.quality = std::stoi(opts["quality"]);
      kvxgen::generate_assets(o);
    } else if (mode == "context") {
      kvxgen::ContextOptions o;
      o.config = need("config");
      o.capability = need("capability");
      o.permissions = need("permissions");
      o.out_cpp = need("out-cpp");
      kvxgen::generate_context(o);
    } else {
      throw std::runtime_error("unknown mode " + mode);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvx_ctxgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
