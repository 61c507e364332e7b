// Builds the asset table of a page folder: one Brotli stream per distinct file, a perfect-hash index
// over the keys, the script hashes and the inline-script hashes of every page.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/context/generator/emit.h"
#include "host/context/generator/generator.h"
#include "host/context/perfect_hash.h"

namespace fs = std::filesystem;

namespace kvxgen {

namespace {

std::string sha256_base64(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
  b64.resize(static_cast<size_t>(n));
  return b64;
}

std::string brotli(std::string_view data, int quality) {
  size_t cap = BrotliEncoderMaxCompressedSize(data.size());
  if (cap == 0) cap = data.size() + 1024;  // 0 means "too large to bound"; let the encoder say
  std::string out(std::max<size_t>(cap, 16), '\0');
  size_t out_size = out.size();
  // A window no larger than the file: the encoder's set-up cost grows with the window.
  int lgwin = BROTLI_MIN_WINDOW_BITS;
  while (lgwin < BROTLI_MAX_WINDOW_BITS && (size_t{1} << lgwin) - 16 < data.size()) ++lgwin;
  if (!BrotliEncoderCompress(quality, lgwin, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(out_size);
  return out;
}

bool iequals_at(std::string_view s, size_t pos, std::string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
  return true;
}

size_t ifind(std::string_view s, std::string_view word, size_t from) {
  for (size_t i = from; i + word.size() <= s.size(); ++i)
    if (iequals_at(s, i, word)) return i;
  return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string normalize_crlf(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    out.push_back(data[i]);
  }
  return out;
}

std::string policy_hash(std::string_view data) {
  return "'sha256-" + sha256_base64(normalize_crlf(data)) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    if (html.substr(lt, 4) == "<!--") {  // a commented-out script is no script
      const size_t end = html.find("-->", lt + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    if (!iequals_at(html, lt, "<script") ||
        (lt + 7 < html.size() && !is_space(html[lt + 7]) && html[lt + 7] != '>' && html[lt + 7] != '/')) {
      i = lt + 1;
      continue;
    }
    // Attributes up to '>', quoted values may contain '>'.
    size_t p = lt + 7;
    bool has_src = false;
    while (p < html.size() && html[p] != '>') {
      if (is_space(html[p]) || html[p] == '/') {
        ++p;
        continue;
      }
      const size_t name_start = p;
      while (p < html.size() && !is_space(html[p]) && html[p] != '=' && html[p] != '>' && html[p] != '/') ++p;
      if (iequals_at(html, name_start, "src") && p - name_start == 3) has_src = true;
      while (p < html.size() && is_space(html[p])) ++p;
      if (p < html.size() && html[p] == '=') {
        ++p;
        while (p < html.size() && is_space(html[p])) ++p;
        if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
          const char q = html[p];
          const size_t close = html.find(q, p + 1);
          p = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          while (p < html.size() && !is_space(html[p]) && html[p] != '>') ++p;
        }
      }
    }
    if (p >= html.size()) break;
    const size_t body = p + 1;
    const size_t end = ifind(html, "</script", body);
    if (end == std::string_view::npos) break;
    if (!has_src) out.emplace_back(html.substr(body, end - body));
    i = end + 8;
  }
  return out;
}

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  const uint32_t n = static_cast<uint32_t>(keys.size());
  PerfectHash ph;
  if (n == 0) return ph;
  const uint32_t m = std::max<uint32_t>(1, (n + 3) / 4);
  for (uint64_t seed = 1; seed < 10000; ++seed) {
    std::vector<std::vector<uint32_t>> buckets(m);
    std::vector<kvx::phf::Parts> parts(n);
    for (uint32_t k = 0; k < n; ++k) {
      parts[k] = kvx::phf::split(kvx::phf::hash(keys[k], seed));
      buckets[parts[k].bucket % m].push_back(k);
    }
    std::vector<uint32_t> order(m);
    for (uint32_t b = 0; b < m; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return buckets[a].size() > buckets[b].size(); });
    std::vector<int64_t> slot_of(n, -1);
    std::vector<std::pair<uint32_t, uint32_t>> disp(m, {0, 0});
    bool ok = true;
    for (uint32_t b : order) {
      const auto& members = buckets[b];
      if (members.empty()) continue;
      bool placed = false;
      std::vector<uint32_t> slots(members.size());
      for (uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          bool fits = true;
          for (size_t i = 0; i < members.size() && fits; ++i) {
            slots[i] = kvx::phf::slot(parts[members[i]], d1, d2, n);
            if (slot_of[slots[i]] >= 0) fits = false;
            for (size_t j = 0; j < i && fits; ++j)
              if (slots[j] == slots[i]) fits = false;
          }
          if (!fits) continue;
          for (size_t i = 0; i < members.size(); ++i) slot_of[slots[i]] = members[i];
          disp[b] = {d1, d2};
          placed = true;
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    ph.seed = seed;
    ph.displacements = std::move(disp);
    ph.key_at_slot.resize(n);
    for (uint32_t s = 0; s < n; ++s) ph.key_at_slot[s] = static_cast<uint32_t>(slot_of[s]);
    return ph;
  }
  throw std::runtime_error("no perfect hash found for the asset keys");
}

void generate_assets(const AssetOptions& opt) {
  const fs::path root(opt.dir);
  if (!fs::is_directory(root)) throw std::runtime_error("not a folder: " + opt.dir);

  struct File {
    std::string key;
    std::string data;
    size_t stream = 0;
  };
  std::vector<File> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(it->path(), root).generic_string();
    f.data = read_file(it->path().string());
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  // Identical files share one stream.
  std::map<std::string_view, size_t> by_content;
  std::vector<const std::string*> distinct;
  for (auto& f : files) {
    auto [it, inserted] = by_content.emplace(f.data, distinct.size());
    if (inserted) distinct.push_back(&f.data);
    f.stream = it->second;
  }

  std::vector<std::string> streams(distinct.size());
  {
    const size_t workers = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), distinct.size()));
    std::vector<std::thread> pool;
    std::atomic<size_t> next{0};
    std::vector<std::string> errors(workers);
    for (size_t w = 0; w < workers; ++w)
      pool.emplace_back([&, w] {
        try {
          for (size_t i; (i = next++) < distinct.size();) streams[i] = brotli(*distinct[i], opt.quality);
        } catch (const std::exception& e) {
          errors[w] = e.what();
        }
      });
    for (auto& t : pool) t.join();
    for (const auto& e : errors)
      if (!e.empty()) throw std::runtime_error(e);
  }

  std::string blob;
  std::vector<uint32_t> offsets(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    offsets[i] = static_cast<uint32_t>(blob.size());
    blob += streams[i];
  }
  if (blob.size() > 0xffffffffu) throw std::runtime_error("page too large for the asset table");
  for (const auto& f : files)
    if (f.data.size() > 0xffffffffu) throw std::runtime_error("file too large: " + f.key);

  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  const PerfectHash ph = build_perfect_hash(keys);

  const auto ends_with = [](std::string_view s, std::string_view suf) {
    return s.size() >= suf.size() && s.substr(s.size() - suf.size()) == suf;
  };

  const std::string sym = "kvx_assets_" + opt.name + "_blob";
  std::ostringstream o;
  o << "// Generated from " << opt.dir << "; do not edit.\n"
    << "#include <string_view>\n#include \"host/context/asset_table.h\"\n\n";
  std::string gas_path;  // the assembler's string syntax
  for (char c : opt.out_bin) {
    if (c == '"' || c == '\\') gas_path.push_back('\\');
    gas_path.push_back(c);
  }
  const std::string asm_text = ".section .rodata." + sym + ",\"a\",@progbits\n.balign 16\n.globl " + sym +
                               "\n.hidden " + sym + "\n.type " + sym + ", @object\n" + sym + ":\n.incbin \"" +
                               gas_path + "\"\n.size " + sym + ", .-" + sym + "\n.previous\n";
  o << "__asm__(" << cpp_literal(asm_text) << ");\n";
  o << "extern \"C\" const unsigned char " << sym << "[];\n\n";
  o << "namespace {\nusing Entry = kvx::AssetTable::Entry;\n";
  o << "constexpr Entry kEntries[] = {\n";
  for (uint32_t s = 0; s < ph.key_at_slot.size(); ++s) {
    const File& f = files[ph.key_at_slot[s]];
    o << "    {" << cpp_view(f.key) << ", " << offsets[f.stream] << "u, " << streams[f.stream].size() << "u, "
      << f.data.size() << "u},\n";
  }
  if (files.empty()) o << "    {{}, 0u, 0u, 0u},\n";
  o << "};\n";
  o << "constexpr kvx::AssetTable::Displacement kDisplacements[] = {\n";
  for (const auto& [d1, d2] : ph.displacements) o << "    {" << d1 << "u, " << d2 << "u},\n";
  if (ph.displacements.empty()) o << "    {0u, 0u},\n";
  o << "};\n";

  o << "constexpr std::string_view kScriptHashes[] = {\n";
  size_t script_count = 0;
  for (const auto& f : files)
    if (ends_with(f.key, ".js")) {
      o << "    " << cpp_view(policy_hash(f.data)) << ",  // " << f.key << "\n";
      ++script_count;
    }
  if (script_count == 0) o << "    {},\n";
  o << "};\n";

  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  for (const auto& f : files)
    if (ends_with(f.key, ".html")) {
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(f.data)) hashes.push_back(policy_hash(script));
      pages.emplace_back(f.key, std::move(hashes));
    }
  for (size_t p = 0; p < pages.size(); ++p) {
    o << "constexpr std::string_view kPage" << p << "[] = {";
    for (const auto& h : pages[p].second) o << cpp_view(h) << ", ";
    if (pages[p].second.empty()) o << "{}";
    o << "};\n";
  }
  o << "constexpr kvx::AssetTable::PageHashes kPages[] = {\n";
  for (size_t p = 0; p < pages.size(); ++p)
    o << "    {" << cpp_view(pages[p].first) << ", std::span<const std::string_view>(kPage" << p << ", "
      << pages[p].second.size() << ")},\n";
  if (pages.empty()) o << "    {{}, {}},\n";
  o << "};\n";

  o << "constexpr kvx::AssetTable kTable{\n"
    << "    std::span<const Entry>(kEntries, " << files.size() << "),\n"
    << "    std::span<const kvx::AssetTable::Displacement>(kDisplacements, " << ph.displacements.size() << "),\n"
    << "    " << ph.seed << "u,\n"
    << "    " << sym << ", " << blob.size() << "u,\n"
    << "    std::span<const std::string_view>(kScriptHashes, " << script_count << "),\n"
    << "    std::span<const kvx::AssetTable::PageHashes>(kPages, " << pages.size() << ")};\n"
    << "}  // namespace\n\n";
  o << "namespace kvx::generated {\nconst AssetTable& " << opt.function << "() { return kTable; }\n}\n";

  write_file(opt.out_bin, blob);
  write_file(opt.out_cpp, o.str());
}

}  // namespace kvxgen
