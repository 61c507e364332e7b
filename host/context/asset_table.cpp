#include "host/context/asset_table.h"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/context/perfect_hash.h"

namespace kvx {

namespace {

// Whether [begin, end) lies within one read-only private mapping of a file (the executable's
// constant data): such pages can be dropped from the process and are read back from the file when
// touched again. Pages of writable or anonymous memory hold the only copy of their bytes.
bool in_read_only_file_mapping(uintptr_t begin, uintptr_t end) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  bool found = false;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long long from = 0, to = 0, offset = 0, inode = 0;
    char perms[5] = {};
    char dev[32] = {};
    if (std::sscanf(line, "%llx-%llx %4s %llx %31s %llu", &from, &to, perms, &offset, dev, &inode) != 6) continue;
    if (begin < from || end > to) continue;
    found = perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p' && inode != 0;
    break;
  }
  std::fclose(maps);
  return found;
}

// The whole pages inside [data, data + size), or an empty range.
std::pair<uintptr_t, uintptr_t> inner_pages(const unsigned char* data, size_t size) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (at + page - 1) & ~(page - 1);
  const uintptr_t end = (at + size) & ~(page - 1);
  return end > begin ? std::pair{begin, end} : std::pair<uintptr_t, uintptr_t>{0, 0};
}

// Whether the blob's pages may be dropped, looked up once per blob.
bool blob_pages_droppable(const unsigned char* blob, size_t size) {
  static std::mutex mutex;
  static std::vector<std::pair<const unsigned char*, bool>> known;
  std::lock_guard lock(mutex);
  for (const auto& [b, droppable] : known)
    if (b == blob) return droppable;
  const auto [begin, end] = inner_pages(blob, size);
  const bool droppable = end > begin && in_read_only_file_mapping(begin, end);
  known.emplace_back(blob, droppable);
  return droppable;
}

}  // namespace

void AssetTable::release_blob_pages() const noexcept {
  try {
    if (!blob_ || !blob_pages_droppable(blob_, blob_size_)) return;
  } catch (...) {
    return;
  }
  const auto [begin, end] = inner_pages(blob_, blob_size_);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

const AssetTable::Entry* AssetTable::find(std::string_view key) const noexcept {
  if (entries_.empty() || displacements_.empty()) return nullptr;
  const auto parts = phf::split(phf::hash(key, seed_));
  const Displacement& d = displacements_[parts.bucket % displacements_.size()];
  const Entry& e = entries_[phf::slot(parts, d.d1, d.d2, static_cast<uint32_t>(entries_.size()))];
  return e.key == key ? &e : nullptr;
}

std::span<const unsigned char> AssetTable::compressed(const Entry& entry) const noexcept {
  if (entry.offset > blob_size_ || entry.compressed_size > blob_size_ - entry.offset) return {};
  return {blob_ + entry.offset, entry.compressed_size};
}

std::optional<std::string> AssetTable::decompress(const Entry& entry) const {
  const auto stream = compressed(entry);
  if (stream.empty()) return std::nullopt;
  std::string out(entry.size, '\0');
  size_t out_size = out.size();
  // The recorded size is exact, so a stream that needs more room (or yields less) is damaged.
  const auto result = BrotliDecoderDecompress(stream.size(), stream.data(), &out_size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // The page asks for a few files at start and hardly ever again: the compressed bytes, faulted
  // in by the reads (with their neighbours), need not stay counted in this process's memory.
  release_blob_pages();
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size) return std::nullopt;
  return out;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  return decompress(*e);
}

std::span<const std::string_view> AssetTable::inline_script_hashes(
    std::string_view key) const noexcept {
  for (const auto& page : page_hashes_)
    if (page.key == key) return page.hashes;
  return {};
}

std::vector<std::string_view> AssetTable::policy_hashes(std::string_view key) const {
  std::vector<std::string_view> out(script_hashes_.begin(), script_hashes_.end());
  const auto own = inline_script_hashes(key);
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

}  // namespace kvx
