// The stored-data commands: round trips, key rules, private files, and replacement that never
// loses the previous text.

#include <sys/resource.h>

#include <csignal>

#include "host/commands/storage/stored_data.h"
#include "test_support.h"

namespace kvx::test {
namespace {

// Runs the get, set and remove commands against a storage folder inside the test's temporary
// folder, then looks at the files directly to confirm what the commands report. The two show
// overloads turn each outcome into one string: TEXT plus the content, NULL when nothing is stored,
// OK, or ERR plus the message. Files to be found by a command are planted in the storage folder,
// which must exist first, so such tests begin with a command or create the folder themselves.
class StoredData : public TempDirTest {
 protected:
  static std::string show(const Outcome<std::optional<std::string>>& r) {
    if (!r.ok()) return "ERR " + r.error();
    return r.value() ? "TEXT " + *r.value() : "NULL";
  }
  static std::string show(const Outcome<Nothing>& r) { return r.ok() ? "OK" : "ERR " + r.error(); }
  // Gives -1 when the folder cannot be read, so that a missing folder is not taken for an empty
  // one.
  int count_files(const std::string& dir) {
    const auto r = kvx::read_dir(dir);
    return r.ok() ? static_cast<int>(r.value().size()) : -1;
  }
};

TEST_F(StoredData, FirstCallCreatesPrivateFolder) {
  EXPECT_EQ(show(get_stored_data("persist:root")), "NULL");
  struct stat st {};
  ASSERT_EQ(stat(storage().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Recreated when it disappears later.
  ASSERT_EQ(rmdir(storage().c_str()), 0);
  EXPECT_EQ(show(set_stored_data("k", "v")), "OK");
  EXPECT_EQ(slurp(storage() + "/k.json"), "v");
}

TEST_F(StoredData, RoundTripsTextsExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"persist:root", "{\"a\":1}"},
      {"empty", ""},
      {"null-word", "null"},
      {"lines", "a\r\nb\nc\n"},
      {"unicode ключ ✓", "é € 😀 \xEF\xBB\xBF"},
      {"", "empty key"},
      {"a..b", "dots inside are fine"},
  };
  for (const auto& [key, value] : cases) {
    ASSERT_EQ(show(set_stored_data(key, value)), "OK") << key;
    // The TEXT prefix keeps a stored empty string ("TEXT ") apart from a key with nothing stored
    // ("NULL"), and the stored word null apart from both.
    EXPECT_EQ(show(get_stored_data(key)), "TEXT " + value) << key;
    // The file name is the key plus ".json" with no escaping, so the empty key is stored as
    // ".json".
    EXPECT_EQ(slurp(storage() + "/" + key + ".json"), value) << key;
    struct stat st {};
    ASSERT_EQ(stat((storage() + "/" + key + ".json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
  }
  for (const auto& [key, value] : cases) {
    EXPECT_EQ(show(remove_stored_data(key)), "OK") << key;
    EXPECT_EQ(show(get_stored_data(key)), "NULL") << key;
    EXPECT_EQ(show(remove_stored_data(key)), "OK") << key;  // nothing there: still null
  }
  EXPECT_EQ(count_files(storage()), 0);  // no temporary files left behind
}

TEST_F(StoredData, RefusesKeysThatLeaveTheFolder) {
  // SetUp only names this folder in XDG_DATA_HOME and does not create it.
  ASSERT_EQ(mkdir(p("xdg").c_str(), 0700), 0);
  spit(p("xdg/outside.json"), "outside");
  // The last key is built with an explicit length of 3, since a plain literal would end at the NUL
  // and become the valid key "a". "C:evil" and "z:" start with a letter and a colon, the form of a
  // drive name.
  const std::string bad_keys[] = {"../outside", "a/b", "/abs", "a\\b", "..", ".", "C:evil", "z:", std::string("a\0b", 3)};
  // All three commands must refuse the key before they create the storage folder; the check after
  // the loop finds no folder at all.
  for (const auto& key : bad_keys) {
    EXPECT_EQ(show(get_stored_data(key)), "ERR Failed to read stored data: the key cannot name a file inside the storage folder")
        << key;
    EXPECT_EQ(show(set_stored_data(key, "x")),
              "ERR Failed to write stored data: the key cannot name a file inside the storage folder")
        << key;
    EXPECT_EQ(show(remove_stored_data(key)),
              "ERR Failed to remove stored data: the key cannot name a file inside the storage folder")
        << key;
  }
  // Nothing was created, read, written or removed.
  EXPECT_FALSE(exists_nofollow(p("xdg/com.pelmora.dev")));
  EXPECT_EQ(slurp(p("xdg/outside.json")), "outside");
  // A colon after the first two characters, or a digit before it, is an ordinary name.
  EXPECT_EQ(show(set_stored_data("1:x", "ok")), "OK");
  EXPECT_EQ(show(get_stored_data("1:x")), "TEXT ok");
}

TEST_F(StoredData, ReadFailures) {
  // Called for its side effect: the first command creates the storage folder in which the next
  // lines plant their entries.
  ASSERT_EQ(show(get_stored_data("x")), "NULL");
  // In UTF-8 the byte E9 opens a three-byte sequence, and here the text ends right after it.
  spit(storage() + "/bad.json", "caf\xE9");
  ASSERT_EQ(mkdir((storage() + "/dir.json").c_str(), 0700), 0);
  EXPECT_EQ(show(get_stored_data("bad")), "ERR Failed to read stored data: stream did not contain valid UTF-8");
  EXPECT_EQ(show(get_stored_data("dir")), "ERR Failed to read stored data: Is a directory (os error 21)");
  EXPECT_EQ(show(remove_stored_data("dir")), "ERR Failed to remove stored data: Is a directory (os error 21)");
  EXPECT_EQ(show(set_stored_data("dir", "v")), "ERR Failed to write stored data: Is a directory (os error 21)");
  EXPECT_TRUE(exists_nofollow(storage() + "/dir.json"));
}

TEST_F(StoredData, OnlyAMissingFileMeansNothingIsStored) {
  ASSERT_EQ(show(get_stored_data("x")), "NULL");
  // The link names itself, so opening it can never reach a file and ends in ELOOP. That must be
  // reported, not taken for an absent file.
  ASSERT_EQ(symlink("loop.json", (storage() + "/loop.json").c_str()), 0);
  ASSERT_EQ(mkfifo((storage() + "/pipe.json").c_str(), 0600), 0);
  const struct {
    std::string key;
    std::string want;
  } cases[] = {
      {"loop", "ERR Failed to read stored data: Too many levels of symbolic links (os error 40)"},
      {std::string(300, 'k'), "ERR Failed to read stored data: File name too long (os error 36)"},
      // A pipe would hold the window's thread for ever.
      {"pipe", std::string("ERR Failed to read stored data: ") + kNotRegularText},
  };
  // Only the first ten characters are printed, because one key is 300 long. With ".json" added it
  // exceeds the 255 bytes Linux file systems commonly allow for a name.
  for (const auto& c : cases) EXPECT_EQ(show(get_stored_data(c.key)), c.want) << c.key.substr(0, 10);
}

TEST_F(StoredData, RemovesLeftoversOfInterruptedSavesAtStart) {
  // Made by hand so that the leftovers are in place before the first command of this test runs.
  ASSERT_EQ(create_dir(storage()).ok(), true);
  spit(storage() + "/.stored-abc123", "stale");
  // One second after 1970, so the file counts as old. The next one keeps its fresh time and must
  // survive, since it may belong to a save in progress.
  set_mtime_ms(storage() + "/.stored-abc123", 1000);
  spit(storage() + "/.stored-def456", "another instance is saving right now");
  spit(storage() + "/.stored-longer-name", "not ours");
  // As old as the stale file, so only its name protects it: more than six characters follow
  // ".stored-".
  set_mtime_ms(storage() + "/.stored-longer-name", 1000);
  spit(storage() + "/k.json", "kept");
  EXPECT_EQ(show(get_stored_data("k")), "TEXT kept");
  EXPECT_FALSE(exists_nofollow(storage() + "/.stored-abc123"));
  EXPECT_TRUE(exists_nofollow(storage() + "/.stored-def456"));
  EXPECT_TRUE(exists_nofollow(storage() + "/.stored-longer-name"));
}

TEST_F(StoredData, ReplacesTheFileInsteadOfRewritingItInPlace) {
  ASSERT_EQ(show(set_stored_data("k", "first")), "OK");
  // A second name for the old file shows whether its content was overwritten in place.
  ASSERT_EQ(link((storage() + "/k.json").c_str(), p("old-view").c_str()), 0);
  ASSERT_EQ(show(set_stored_data("k", "second")), "OK");
  // The hard link still names the first file. Had the second save written into that file, "second"
  // would show here.
  EXPECT_EQ(slurp(p("old-view")), "first");
  EXPECT_EQ(show(get_stored_data("k")), "TEXT second");
  // A link planted at the stored name is replaced, not written through.
  spit(p("victim"), "keep");
  // symlink fails when the name is already taken, so the stored file has to go first.
  ASSERT_EQ(unlink((storage() + "/k.json").c_str()), 0);
  ASSERT_EQ(symlink(p("victim").c_str(), (storage() + "/k.json").c_str()), 0);
  ASSERT_EQ(show(set_stored_data("k", "third")), "OK");
  EXPECT_EQ(slurp(p("victim")), "keep");
  EXPECT_EQ(show(get_stored_data("k")), "TEXT third");
}

TEST_F(StoredData, FailedWriteKeepsThePreviousText) {
  ASSERT_EQ(show(set_stored_data("k", "previous")), "OK");
  // A file-size limit stands in for a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
  // EFBIG, which is error 27.
  auto prev = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = saved;
  // The new text has 25 bytes, so it cannot be written whole under a limit of 4.
  lim.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  const auto r = set_stored_data("k", "a much longer replacement");
  // The limit holds for the whole process, so it is lifted before the checks, whose output may
  // itself go to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prev);
  EXPECT_EQ(show(r), "ERR Failed to write stored data: File too large (os error 27)");
  EXPECT_EQ(show(get_stored_data("k")), "TEXT previous");
  EXPECT_EQ(count_files(storage()), 1);  // the temporary file is gone
}

TEST_F(StoredData, UnusableDataFolderIsAnErrorNotAnExit) {
  // With a regular file in place of the parent folder, creating the storage folder fails with
  // ENOTDIR, and each command puts its own prefix before that reason.
  spit(p("xdg"), "a file where the folder should be");
  EXPECT_EQ(show(get_stored_data("k")),
            "ERR Failed to read stored data: Failed to create storage directory: Not a directory (os error 20)");
  EXPECT_EQ(show(set_stored_data("k", "v")),
            "ERR Failed to write stored data: Failed to create storage directory: Not a directory (os error 20)");
  EXPECT_EQ(show(remove_stored_data("k")),
            "ERR Failed to remove stored data: Failed to create storage directory: Not a directory (os error 20)");

  // A relative XDG_DATA_HOME is passed over, and with HOME gone no base folder is left. TearDown
  // restores both variables.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  unsetenv("HOME");
  EXPECT_EQ(show(get_stored_data("k")),
            "ERR Failed to read stored data: Failed to get app data directory: neither XDG_DATA_HOME nor HOME is an "
            "absolute path");
}

TEST_F(StoredData, FolderLocation) {
  const struct {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::optional<std::string> want;
  } cases[] = {
      {"/data", "/home/u", "/data/com.pelmora.dev"},
      {nullptr, "/home/u", "/home/u/.local/share/com.pelmora.dev"},
      {"", "/home/u", "/home/u/.local/share/com.pelmora.dev"},
      {"rel", "/home/u", "/home/u/.local/share/com.pelmora.dev"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "rel", std::nullopt},
  };
  for (const auto& c : cases) {
    // The fixture's restore serves as a setter here, since it unsets a variable when given no
    // value. An unset, empty or relative XDG_DATA_HOME falls back to HOME, which must be absolute
    // too.
    restore("XDG_DATA_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt);
    restore("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
    EXPECT_EQ(app_data_dir(), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

}  // namespace
}  // namespace kvx::test
