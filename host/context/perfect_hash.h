#pragma once
// Hash shared by the build-time generator and the run-time lookup of the asset table. Both sides must
// compute exactly the same values, so it lives in one header and never changes without regenerating.

#include <cstdint>
#include <string_view>

namespace kvx::phf {

// Finaliser that spreads every input bit over the whole word.
constexpr uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

constexpr uint64_t hash(std::string_view key, uint64_t seed) {
  uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed + 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mix(h);
}

// One key hash yields the bucket and the two values the bucket's displacement is applied to.
struct Parts {
  uint32_t bucket;
  uint32_t f1;
  uint32_t f2;
};

constexpr Parts split(uint64_t h) {
  const uint64_t h2 = mix(h ^ 0x2545f4914f6cdd1dULL);
  return {static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(h), static_cast<uint32_t>(h2)};
}

constexpr uint32_t slot(const Parts& p, uint32_t d1, uint32_t d2, uint32_t n) {
  return static_cast<uint32_t>((uint64_t{p.f1} + uint64_t{d1} * p.f2 + d2) % n);
}

}  // namespace kvx::phf
