#include "host/context/asset_table.h"

#include <brotli/decode.h>

#include "host/context/perfect_hash.h"

namespace kvx {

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
