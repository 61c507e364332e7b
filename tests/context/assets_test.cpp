// The generated asset tables against the folders they were built from.

#include <brotli/encode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "host/context/generated.h"
#include "test_support.h"

namespace kvx {
namespace {

struct TableCase {
  const char* name;
  const AssetTable& (*table)();
  const char* dir;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class EmbeddedTable : public ::testing::TestWithParam<TableCase> {};

// Every file comes back byte for byte under its key, and the table holds nothing else.
TEST_P(EmbeddedTable, HoldsExactlyTheFolderFiles) {
  const AssetTable& table = GetParam().table();
  const auto files = test::folder_files(GetParam().dir);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(table.entries().size(), files.size());
  for (const auto& [key, bytes] : files) {
    const AssetTable::Entry* e = table.find(key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(e->size, bytes.size()) << key;
    const auto body = table.get(key);
    ASSERT_TRUE(body.has_value()) << key;
    EXPECT_TRUE(*body == bytes) << key << " does not decompress to its file";
  }
  for (const auto& e : table.entries()) EXPECT_TRUE(files.count(std::string(e.key))) << e.key;
}

// One hash per ".js" file, in path order, each equal to an independently computed SHA-256.
TEST_P(EmbeddedTable, ScriptHashesFollowTheScriptsInPathOrder) {
  const AssetTable& table = GetParam().table();
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : test::folder_files(GetParam().dir))  // std::map: path order
    if (key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0) expected.push_back(test::expected_hash(bytes));
  const auto hashes = table.script_hashes();
  ASSERT_EQ(hashes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(hashes[i], expected[i]);
    EXPECT_EQ(hashes[i].size(), 53u);
  }
}

// Identical files share a stream; different files never do.
TEST_P(EmbeddedTable, StreamsAreSharedExactlyByIdenticalFiles) {
  const AssetTable& table = GetParam().table();
  std::map<uint32_t, std::string> content_at;
  for (const auto& e : table.entries()) {
    const std::string bytes = *table.decompress(e);
    auto [it, inserted] = content_at.emplace(e.offset, bytes);
    if (!inserted) {
      EXPECT_TRUE(it->second == bytes) << e.key << " shares a stream with different content";
    }
  }
  std::set<std::string> distinct;
  for (const auto& [key, bytes] : test::folder_files(GetParam().dir)) distinct.insert(bytes);
  EXPECT_EQ(content_at.size(), distinct.size());
}

INSTANTIATE_TEST_SUITE_P(Tables, EmbeddedTable,
                         ::testing::Values(TableCase{"fixture", &generated::fixture_assets, KVX_FIXTURE_DIR},
                                           TableCase{"page", &generated::embedded_assets, KVX_PAGE_DIR},
                                           TableCase{"noindex", &generated::noindex_assets, KVX_NOINDEX_DIR}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixtureTable, SharedFontStreamAndKnownHashes) {
  const AssetTable& t = generated::fixture_assets();
  const auto* ttf = t.find("/assets/fonts/glyphs.ttf");
  const auto* woff = t.find("/assets/fonts/glyphs.woff");
  ASSERT_TRUE(ttf && woff);
  EXPECT_EQ(ttf->offset, woff->offset);
  EXPECT_EQ(ttf->compressed_size, woff->compressed_size);

  // Computed with `tr -d '\r' < file | openssl dgst -sha256 -binary | base64`: the CR LF script is
  // hashed as if its lines ended in LF.
  const std::vector<std::string_view> expected = {"'sha256-gKKkSAoN/jDuQmf3sqwxiQwat9TEfkCa83uxW9ricqo='",
                                                  "'sha256-L6rT6KQycmpLOcM8S2WNFZYzAs6bonx7bCRBd2m9nRo='"};
  EXPECT_EQ(std::vector<std::string_view>(t.script_hashes().begin(), t.script_hashes().end()), expected);

  // The page's one live inline script; the commented-out one is not hashed.
  const auto inline_hashes = t.inline_script_hashes("/index.html");
  ASSERT_EQ(inline_hashes.size(), 1u);
  EXPECT_EQ(inline_hashes[0], "'sha256-yjoAGbmsW7Bahe5QMM2+4X8pKWO5drWK2l00O2WJuRU='");
  EXPECT_TRUE(t.inline_script_hashes("/guide.html").empty());
  // Every page is listed, with or without inline scripts.
  EXPECT_EQ(t.pages().size(), 3u);
}

TEST(FixtureTable, LookupRefusesNearMisses) {
  const AssetTable& t = generated::fixture_assets();
  using namespace std::string_view_literals;
  for (std::string_view key : {""sv, "/"sv, "index.html"sv, "/index.htm"sv, "/index.html/"sv, "/INDEX.HTML"sv,
                               "/assets"sv, "/assets/fonts/glyphs"sv, "/assets/two%20words.css"sv, "/boot.js\0x"sv}) {
    EXPECT_EQ(t.find(key), nullptr) << key;
    EXPECT_FALSE(t.get(key).has_value()) << key;
  }
}

// A damaged stream is refused instead of served half-decoded.
TEST(AssetTableData, DamagedStreamIsNotServed) {
  static constexpr unsigned char kBlob[] = {0xff, 0xff, 0xff, 0xff};
  static constexpr AssetTable::Entry kEntries[] = {{"/a.js", 0, 4, 10}, {"/b.js", 2, 9, 3}};
  static constexpr AssetTable::Displacement kDisp[] = {{0, 0}};
  const AssetTable table(kEntries, kDisp, 1, kBlob, sizeof kBlob, {}, {});
  EXPECT_FALSE(table.decompress(kEntries[0]).has_value());
  EXPECT_FALSE(table.decompress(kEntries[1]).has_value());  // reaches past the blob
}

// How many of the pages in [begin, end) are mapped in this process (/proc/self/pagemap).
size_t mapped_pages(uintptr_t begin, uintptr_t end) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SIZE_MAX;
  size_t mapped = 0;
  for (uintptr_t at = begin; at < end; at += page) {
    uint64_t bits = 0;
    if (pread(fd, &bits, sizeof bits, static_cast<off_t>(at / page * sizeof bits)) != sizeof bits) {
      close(fd);
      return SIZE_MAX;
    }
    mapped += (bits >> 63) & 1;
  }
  close(fd);
  return mapped;
}

// The compressed page, part of the executable, is read when a file is served; it does not stay
// counted in the process's memory afterwards.
TEST(PageTable, ServingAFileLeavesNoneOfTheCompressedBytesMapped) {
  const AssetTable& t = generated::embedded_assets();
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t first = UINTPTR_MAX, last = 0;
  const AssetTable::Entry* largest = nullptr;
  for (const auto& e : t.entries()) {
    const auto bytes = t.compressed(e);
    first = std::min(first, reinterpret_cast<uintptr_t>(bytes.data()));
    last = std::max(last, reinterpret_cast<uintptr_t>(bytes.data() + bytes.size()));
    if (!largest || e.compressed_size > largest->compressed_size) largest = &e;
  }
  const uintptr_t begin = (first + page - 1) / page * page, end = last / page * page;
  if (end <= begin) GTEST_SKIP() << "the page's files fill less than one whole page";
  // Every byte read: the pages are mapped.
  volatile unsigned sum = 0;
  for (const auto& e : t.entries())
    for (unsigned char b : t.compressed(e)) sum = sum + b;
  ASSERT_EQ(mapped_pages(begin, end), (end - begin) / page);

  ASSERT_TRUE(t.decompress(*largest).has_value());
  EXPECT_EQ(mapped_pages(begin, end), 0u);
  // Read again from the file when needed: the same bytes.
  EXPECT_TRUE(t.get(largest->key).has_value());
}

// A table over writable memory (made at run time) keeps its bytes: they exist nowhere else.
TEST(AssetTableData, StreamsInWritableMemoryStayIntact) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i * 7919 % 100003) + ",";
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t room = (BrotliEncoderMaxCompressedSize(text.size()) / page + 2) * page;
  std::unique_ptr<unsigned char, decltype(&std::free)> blob(static_cast<unsigned char*>(std::aligned_alloc(page, room)),
                                                            &std::free);
  ASSERT_TRUE(blob);
  size_t size = room;
  ASSERT_TRUE(BrotliEncoderCompress(BROTLI_MIN_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, blob.get()));
  ASSERT_GT(size, 2 * page) << "the stream must span whole pages";
  const AssetTable::Entry entries[] = {{"/a.txt", 0, static_cast<uint32_t>(size), static_cast<uint32_t>(text.size())}};
  const AssetTable::Displacement disp[] = {{0, 0}};
  const AssetTable table(entries, disp, 1, blob.get(), size, {}, {});
  for (int round = 0; round < 2; ++round) {
    const auto body = table.decompress(entries[0]);
    ASSERT_TRUE(body.has_value()) << "round " << round;
    EXPECT_TRUE(*body == text) << "round " << round;
  }
}

}  // namespace
}  // namespace kvx
