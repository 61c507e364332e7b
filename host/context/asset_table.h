#pragma once
// The page's files as generated constant data: one Brotli stream per distinct file (identical files
// share one), a perfect-hash index over the keys, and the script hashes for the security policy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

class AssetTable {
 public:
  struct Entry {
    std::string_view key;      // "/" + path below the page folder, "/" separators
    uint32_t offset;           // start of the Brotli stream in the blob
    uint32_t compressed_size;  // length of the stream
    uint32_t size;             // length of the file
  };
  struct Displacement {
    uint32_t d1;
    uint32_t d2;
  };
  struct PageHashes {
    std::string_view key;                      // an ".html" key
    std::span<const std::string_view> hashes;  // its inline scripts' policy hashes
  };

  constexpr AssetTable(std::span<const Entry> entries, std::span<const Displacement> displacements,
                       uint64_t seed, const unsigned char* blob, std::size_t blob_size,
                       std::span<const std::string_view> script_hashes,
                       std::span<const PageHashes> page_hashes)
      : entries_(entries),
        displacements_(displacements),
        seed_(seed),
        blob_(blob),
        blob_size_(blob_size),
        script_hashes_(script_hashes),
        page_hashes_(page_hashes) {}

  // The entry for an exact key, or nullptr. One hash and one comparison; no allocation.
  const Entry* find(std::string_view key) const noexcept;

  // The decompressed file, or nullopt when the key is absent (or its stream is damaged).
  // Decompresses on every call; nothing is cached. The blob's pages are then dropped from the
  // process's memory when they are the executable's constant data (they come back from the file).
  std::optional<std::string> get(std::string_view key) const;
  std::optional<std::string> decompress(const Entry& entry) const;

  std::span<const unsigned char> compressed(const Entry& entry) const noexcept;

  // All entries, in the index's slot order (not sorted).
  std::span<const Entry> entries() const noexcept { return entries_; }

  // "'sha256-...'" of every ".js" file, in path order.
  std::span<const std::string_view> script_hashes() const noexcept { return script_hashes_; }
  // Inline-script hashes recorded for one page (empty for keys that are no page).
  std::span<const std::string_view> inline_script_hashes(std::string_view key) const noexcept;
  std::span<const PageHashes> pages() const noexcept { return page_hashes_; }

  // What the policy of a served page is extended with: the script hashes, then the page's own.
  std::vector<std::string_view> policy_hashes(std::string_view key) const;

 private:
  void release_blob_pages() const noexcept;

  std::span<const Entry> entries_;
  std::span<const Displacement> displacements_;
  uint64_t seed_;
  const unsigned char* blob_;
  std::size_t blob_size_;
  std::span<const std::string_view> script_hashes_;
  std::span<const PageHashes> page_hashes_;
};

}  // namespace kvx
