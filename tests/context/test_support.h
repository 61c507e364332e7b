#pragma once
// Shared helpers of the context tests: the fixture tables and an independent reading of folders.

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "host/context/app_context.h"
#include "host/context/asset_table.h"

namespace kvx::generated {
const AssetTable& fixture_assets();
const AssetTable& noindex_assets();
}  // namespace kvx::generated

namespace kvx::test {

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// key -> file bytes for every file below a folder.
inline std::map<std::string, std::string> folder_files(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::string key = "/";
      key += std::filesystem::relative(e.path(), root).generic_string();
      out[key] = read_bytes(e.path());
    }
  return out;
}

// Policy hash computed here without the generator's code: SHA-256 of the text with CR LF as LF.
inline std::string expected_hash(const std::string& data) {
  std::string text;
  for (size_t i = 0; i < data.size(); ++i)
    if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) text.push_back(data[i]);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

// A context serving the given table under the built configuration.
inline AppContext context_with(const AssetTable& table) {
  AppContext ctx = build_app_context();
  ctx.assets = &table;
  return ctx;
}

}  // namespace kvx::test
