// The modification-time scan, with times set explicitly so results are exact.

#include <sys/resource.h>

#include "host/commands/folder_mtime.h"
#include "test_support.h"

namespace kvx::test {
namespace {

// Builds small trees under the test's temporary folder, stamps their times by hand and compares
// the scan's answer. The fixture turns a scan into one string, either the newest time found below
// the folder in decimal milliseconds or the error text, so success and failure go through the same
// comparison. Times are set after the entries exist, because creating or removing an entry moves
// its parent folder's time to now.
class FolderMtime : public TempDirTest {
 protected:
  std::string scan(const std::string& path) {
    const auto r = get_folder_mtime(path);
    return r.ok() ? std::to_string(r.value()) : r.error();
  }
  // ASSERT_EQ needs a function that returns void, and its failure leaves only this helper: the
  // calling test goes on.
  void mkd(const std::string& rel) { ASSERT_EQ(mkdir(p(rel).c_str(), 0755), 0) << rel; }
};

// The times rise from kT1 to kT3, and their odd millisecond parts show whether the scan keeps
// them: cut to whole seconds, kT1 would come back as 1600000000000.
constexpr long long kT1 = 1600000000123LL;
constexpr long long kT2 = 1700000000456LL;
constexpr long long kT3 = 1750000000789LL;

TEST_F(FolderMtime, CountsEveryEntryBelowButNotTheFolderItself) {
  mkd("w");
  EXPECT_EQ(scan(p("w")), "0");  // empty

  mkd("w/sub");
  set_mtime_ms(p("w/sub"), kT1);
  set_mtime_ms(p("w"), kT3);  // the scanned folder's own time never counts
  EXPECT_EQ(scan(p("w")), std::to_string(kT1));

  mkd("w/sub/deeper");
  spit(p("w/sub/deeper/f"), "");
  set_mtime_ms(p("w/sub/deeper/f"), kT2);
  // Creating f and deeper moved both parent folders to the present, which is later than kT2 and
  // would win, so they are set back.
  set_mtime_ms(p("w/sub/deeper"), kT1);
  set_mtime_ms(p("w/sub"), kT1);
  EXPECT_EQ(scan(p("w")), std::to_string(kT2));
}

TEST_F(FolderMtime, SkipsTimesBefore1970) {
  mkd("w");
  spit(p("w/old"), "");
  spit(p("w/older"), "");
  // Stored as second -1 plus 999000000 nanoseconds; a negative sum taken as unsigned would come
  // out as a huge time.
  set_mtime_ms(p("w/old"), -1);  // one millisecond before 1970
  set_mtime_ms(p("w/older"), -86400000LL * 365);
  EXPECT_EQ(scan(p("w")), "0");
  spit(p("w/epoch"), "");
  set_mtime_ms(p("w/epoch"), 0);
  spit(p("w/ms"), "");
  set_mtime_ms(p("w/ms"), 999);
  EXPECT_EQ(scan(p("w")), "999");
}

TEST_F(FolderMtime, CountsLinksByTheirOwnTimeAndNeverEntersThem) {
  // Lies outside w and holds the latest time, so an answer of kT3 would mean that a link was
  // followed.
  mkd("big");
  spit(p("big/newest"), "");
  set_mtime_ms(p("big/newest"), kT3);
  mkd("w");
  spit(p("w/f"), "");
  set_mtime_ms(p("w/f"), kT1);
  ASSERT_EQ(symlink(p("big").c_str(), p("w/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(p("big/newest").c_str(), p("w/filelink").c_str()), 0);
  ASSERT_EQ(symlink(p("w").c_str(), p("w/cycle").c_str()), 0);
  for (const char* l : {"w/dirlink", "w/filelink", "w/cycle"}) set_mtime_ms(p(l), kT1 - 5);
  EXPECT_EQ(scan(p("w")), std::to_string(kT1));
  set_mtime_ms(p("w/dirlink"), kT2);
  EXPECT_EQ(scan(p("w")), std::to_string(kT2));
  // The folder named by the page may itself be a link.
  ASSERT_EQ(symlink(p("w").c_str(), p("wlink").c_str()), 0);
  EXPECT_EQ(scan(p("wlink")), std::to_string(kT2));
}

TEST_F(FolderMtime, Failures) {
  spit(p("f"), "");
  const std::pair<std::string, std::string> cases[] = {
      {"", "No such file or directory (os error 2)"},
      {p("missing"), "No such file or directory (os error 2)"},
      {p("f"), "Not a directory (os error 20)"},
      {std::string("a\0b", 3), "strings passed to the system cannot contain NULs"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(scan(path), want) << path;
}

TEST_F(FolderMtime, RemovingInsideASubfolderRaisesTheResult) {
  mkd("w");
  mkd("w/sub");
  spit(p("w/sub/a"), "");
  spit(p("w/top"), "");
  set_mtime_ms(p("w/sub/a"), kT1);
  set_mtime_ms(p("w/top"), kT1);
  set_mtime_ms(p("w/sub"), kT1);
  const std::string before = scan(p("w"));
  EXPECT_EQ(before, std::to_string(kT1));
  ASSERT_EQ(unlink(p("w/top").c_str()), 0);  // changes only the scanned folder's own time
  EXPECT_EQ(scan(p("w")), before);
  ASSERT_EQ(unlink(p("w/sub/a").c_str()), 0);  // changes the subfolder's time: now
  EXPECT_GT(std::stoull(scan(p("w"))), static_cast<unsigned long long>(kT1));
}

TEST_F(FolderMtime, DeepTreesBeyondPathAndDescriptorLimits) {
  mkd("w");
  int fd = open(p("w").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const timespec old[2] = {{kT1 / 1000, 0}, {kT1 / 1000, 0}};
  // Each level adds two bytes ("/d"), so the path grows to about 5000 bytes, past the 4096 of
  // PATH_MAX. Hence the tree is built from descriptors, one level at a time.
  for (int i = 0; i < 2500; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(futimens(fd, old), 0);  // nothing more is created in this level
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int f = openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  close(f);
  timespec t[2] = {{kT2 / 1000, 456000000}, {kT2 / 1000, 456000000}};
  ASSERT_EQ(utimensat(fd, "bottom", t, 0), 0);
  ASSERT_EQ(futimens(fd, old), 0);
  close(fd);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lim = saved;
  // Only the soft limit drops, so it can be raised again afterwards. A scan holding one descriptor
  // per level would run out long before level 2500.
  lim.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
  const std::string got = scan(p("w"));
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(got, std::to_string(kT2));
}

}  // namespace
}  // namespace kvx::test
