// File and folder commands on real temporary folders: links, odd names, atomic replacement.

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <csignal>
#include <thread>

#include "host/commands/file_commands.h"
#include "shell/core/engine_env.h"
#include "test_support.h"

namespace kvx::test {
namespace {

using nlohmann::json;

// Runs the file commands against real files in a temporary folder and checks both the answer and
// what is left on disk. Most tests build a small tree with plain system calls, call one command,
// then compare its error text and look at the files again, often at ones that must not have
// changed. Tests that alter process-wide state, such as resource limits, the current folder or
// PATH, put it back before they end. The OpenFolder tests replace the desktop opener with a script
// that reports back through files.
class FileCommands : public TempDirTest {};

// Folds a result into one string so that tables can hold success and failure alike: OK, or the
// error text.
std::string err_of(const Outcome<Nothing>& r) { return r.ok() ? "OK" : r.error(); }

TEST_F(FileCommands, WriteFileReplacesThroughTemporaryFile) {
  // Into a missing folder: fails and creates nothing; after create_dir it works.
  EXPECT_EQ(err_of(write_file(p("no/f.txt"), "x")), "No such file or directory (os error 2)");
  // The failed write must not have created the missing parent folder.
  EXPECT_FALSE(exists_nofollow(p("no")));
  EXPECT_EQ(err_of(create_dir(p("no"))), "OK");
  EXPECT_EQ(err_of(write_file(p("no/f.txt"), "x")), "OK");

  // Contents that a text conversion would damage: a byte order mark, mixed line ends, characters
  // of several bytes and an embedded NUL, which needs the explicit length.
  const std::pair<std::string, std::string> contents[] = {
      {"empty", ""},
      {"bom-crlf", "\xEF\xBB\xBFline1\r\nline2\n"},
      {"unicode", "é € 😀"},
      {"nul", std::string("a\0b", 3)},
  };
  for (const auto& [name, text] : contents) {
    // Longer than each new text, so a write that failed to cut off the old content would leave a
    // visible tail.
    spit(p(name), "old content that is longer");
    ASSERT_EQ(err_of(write_file(p(name), text)), "OK") << name;
    EXPECT_EQ(slurp(p(name)), text) << name;
    EXPECT_FALSE(exists_nofollow(p(name + ".tmp"))) << name;
  }
}

TEST_F(FileCommands, WriteFileNeverWritesThroughPlantedTemporaryNames) {
  spit(p("victim"), "keep me");
  spit(p("target"), "old");
  // A link at the temporary name must not be followed...
  ASSERT_EQ(symlink(p("victim").c_str(), p("target.tmp").c_str()), 0);
  // Opening the temporary name as it stands would follow the link and overwrite victim. The name
  // has to be replaced by a new file before anything is written.
  EXPECT_EQ(err_of(write_file(p("target"), "new")), "OK");
  EXPECT_EQ(slurp(p("victim")), "keep me");
  EXPECT_EQ(slurp(p("target")), "new");
  // ...and neither must a second name of another file.
  ASSERT_EQ(link(p("victim").c_str(), p("target.tmp").c_str()), 0);
  // A hard link is no link to refuse but the same file under another name, so truncating it would
  // empty victim. That link() could create the name again shows that the first write left none
  // behind.
  EXPECT_EQ(err_of(write_file(p("target"), "newer")), "OK");
  EXPECT_EQ(slurp(p("victim")), "keep me");
  EXPECT_EQ(slurp(p("target")), "newer");
}

TEST_F(FileCommands, WriteFileFailuresLeaveTargetUntouched) {
  // The temporary name is a folder: fails at creation.
  spit(p("t1"), "old");
  ASSERT_EQ(mkdir(p("t1.tmp").c_str(), 0755), 0);
  // The error comes from the temporary name, not from the target, which is an ordinary file.
  EXPECT_EQ(err_of(write_file(p("t1"), "new")), "Is a directory (os error 21)");
  EXPECT_EQ(slurp(p("t1")), "old");

  // The rename fails (the target is a folder): no temporary file stays behind.
  ASSERT_EQ(mkdir(p("t2").c_str(), 0755), 0);
  spit(p("t2/inside"), "x");
  // A file cannot be renamed over a folder, so the failure comes after the temporary file was
  // written in full, and it has to be deleted again.
  EXPECT_EQ(err_of(write_file(p("t2"), "new")), "Is a directory (os error 21)");
  EXPECT_EQ(slurp(p("t2/inside")), "x");
  EXPECT_FALSE(exists_nofollow(p("t2.tmp")));
}

TEST_F(FileCommands, WriteFileFailingMidwayKeepsTargetAndPartialTemporary) {
  // A file-size limit makes the write fail after a first partial write (permissions prove
  // nothing when the tests run as root).
  spit(p("t"), "old");
  const std::string big(100, 'n');
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
  auto prev = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = saved;
  // Just the soft limit is lowered, so it can be raised again without special rights.
  lim.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  // The result is kept and the limit lifted before any check, since the limit would also hit a
  // report the test run writes to a file.
  const auto r = write_file(p("t"), big);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prev);
  EXPECT_EQ(err_of(r), "File too large (os error 27)");
  EXPECT_EQ(slurp(p("t")), "old");
  // Of the 100 bytes the first 10 fit under the limit and the next write fails. Unlike after a
  // failed rename, the partial temporary file stays.
  EXPECT_EQ(slurp(p("t.tmp")), std::string(10, 'n'));
}

TEST_F(FileCommands, ConditionalWriteAndRemoveCheckWhatTheFileHolds) {
  const Expectation absent{Expectation::Kind::Absent, ""};
  const auto holds = [](std::string t) { return Expectation{Expectation::Kind::Text, std::move(t)}; };
  // Expecting a text where there is no file counts as a change, and the file is not created.
  EXPECT_EQ(err_of(write_file(p("f"), "one", holds("x"))), kChangedOnDiskText);
  EXPECT_FALSE(exists_nofollow(p("f")));
  EXPECT_EQ(err_of(write_file(p("f"), "one", absent)), "OK");
  EXPECT_EQ(err_of(write_file(p("f"), "two", absent)), kChangedOnDiskText);
  // "on" is just the beginning of "one": the whole content must match, not a prefix.
  EXPECT_EQ(err_of(write_file(p("f"), "two", holds("on"))), kChangedOnDiskText);
  EXPECT_EQ(slurp(p("f")), "one");
  EXPECT_EQ(err_of(write_file(p("f"), "two", holds("one"))), "OK");
  EXPECT_EQ(err_of(remove_file(p("f"), holds("one"))), kChangedOnDiskText);
  EXPECT_EQ(err_of(remove_file(p("f"), holds("two"))), "OK");
  EXPECT_FALSE(exists_nofollow(p("f")));
  // With the file gone, Absent holds, but there is nothing to remove, so the system's own error
  // comes back rather than the text about a change.
  EXPECT_EQ(err_of(remove_file(p("f"), absent)), "No such file or directory (os error 2)");
  // A folder where the file should be fails as reading it would.
  ASSERT_EQ(err_of(create_dir(p("d"))), "OK");
  EXPECT_EQ(err_of(write_file(p("d"), "x", absent)), "Is a directory (os error 21)");
}

// Parent and child both start from "base". If the check and the replacement were separate steps,
// both could see "base" and the later one would silently overwrite the earlier. Repeating the race
// gives an overlap many chances to occur.
TEST_F(FileCommands, ConditionalWritesOfTwoProcessesNeverBothPass) {
  const Expectation base{Expectation::Kind::Text, "base"};
  for (int round = 0; round < 100; ++round) {
    spit(p("f"), "base");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the rest of the test nor the exit
    // handlers copied from the parent. Its result travels back as the exit status.
    if (child == 0) _exit(write_file(p("f"), "child", base).ok() ? 0 : 1);
    const bool parent_ok = write_file(p("f"), "parent", base).ok();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool child_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Unequal means exactly one of the two succeeded; both failing would be as wrong as both
    // passing.
    ASSERT_NE(parent_ok, child_ok) << "round " << round;
    EXPECT_EQ(slurp(p("f")), parent_ok ? "parent" : "child") << "round " << round;
  }
}

TEST_F(FileCommands, CreateDir) {
  spit(p("file"), "");
  // The rows run in order and build on each other: "a/b/c/" finds the folder that the row before
  // it made.
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {"", "OK"},
      {p("a/b/c"), "OK"},
      {p("a/b/c/"), "OK"},  // exists already
      {p("a//x///y"), "OK"},
      {p("file"), "File exists (os error 17)"},
      {p("file/sub"), "Not a directory (os error 20)"},
      {std::string("x\0y", 3), "strings passed to the system cannot contain NULs"},
  };
  for (const auto& c : cases) EXPECT_EQ(err_of(create_dir(c.path)), c.want) << c.path;
  // The path with repeated slashes must have made the plain a/x/y.
  struct stat st {};
  EXPECT_EQ(stat(p("a/x/y").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FileCommands, CreateDirWithoutAnyExistingLevel) {
  // The current folder is gone, so no level of a relative path can be created.
  const std::string cwd = p("cwd");
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  // The current folder is noted before it is removed, because getcwd fails afterwards.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_EQ(rmdir(cwd.c_str()), 0);
  const auto r = create_dir("x/y");
  // Back to a folder that exists before anything is checked, so a failure here does not spoil
  // later tests.
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(err_of(r), "failed to create whole tree");
}

TEST_F(FileCommands, PathExistsFollowsLinksAndNeverFails) {
  spit(p("f"), "");
  ASSERT_EQ(symlink(p("f").c_str(), p("good").c_str()), 0);
  ASSERT_EQ(symlink(p("gone").c_str(), p("dangling").c_str()), 0);
  // Whatever goes wrong on the way reads as false: a link whose target is gone, a file used as a
  // folder, the empty path, a NUL in the name.
  const std::pair<std::string, bool> cases[] = {
      {p("f"), true},        {dir_, true},           {p("good"), true},         {p("dangling"), false},
      {p("missing"), false}, {"", false},            {p("f/child"), false},     {std::string("a\0b", 3), false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(path_exists(path), want) << path;
}

TEST_F(FileCommands, ReadFileChecksUtf8) {
  spit(p("bom"), "\xEF\xBB\xBFhi");
  // Length 6 keeps the NUL bytes; FF can start no UTF-8 sequence.
  spit(p("utf16"), std::string("\xFF\xFEh\0i\0", 6));
  // E9 announces a sequence of three bytes, but the file ends there.
  spit(p("latin1"), "caf\xE9");
  spit(p("empty"), "");
  // The byte order mark is valid UTF-8 and must come back with the text, not be stripped.
  const struct {
    std::string path;
    bool ok;
    std::string want;
  } cases[] = {
      {p("bom"), true, "\xEF\xBB\xBFhi"},
      {p("empty"), true, ""},
      {p("utf16"), false, "stream did not contain valid UTF-8"},
      {p("latin1"), false, "stream did not contain valid UTF-8"},
      {p("missing"), false, "No such file or directory (os error 2)"},
      {dir_, false, "Is a directory (os error 21)"},
      {"", false, "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const auto r = read_file(c.path);
    ASSERT_EQ(r.ok(), c.ok) << c.path;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.want) << c.path;
  }
}

TEST_F(FileCommands, ReadRefusesAnythingButARegularFile) {
  // A pipe without a writer would block the window's thread, and /dev/zero never ends.
  ASSERT_EQ(mkfifo(p("fifo").c_str(), 0600), 0);
  // The kind of file is judged after following the link, so a link cannot hide a device.
  ASSERT_EQ(symlink("/dev/zero", p("zero-link").c_str()), 0);
  spit(p("plain"), "ok");
  // Reading /dev/null would end at once, but it is refused like the others: the rule is about the
  // kind of file, not about whether reading would finish.
  for (const std::string& path : {p("fifo"), std::string("/dev/zero"), p("zero-link"), std::string("/dev/null")}) {
    EXPECT_EQ(read_file(path).error(), kNotRegularText) << path;
    EXPECT_EQ(read_binary_file(path).error(), kNotRegularText) << path;
  }
  // A folder keeps the system's own error text instead of the general refusal.
  EXPECT_EQ(read_binary_file(dir_).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(p("plain")).value(), "ok");
}

TEST_F(FileCommands, ReadBinaryFileBase64) {
  // FF FE splits into the six-bit groups 63, 63 and 56, giving "//4" and one "=" as padding. The
  // last row needs both "+" and "/", which fixes the standard alphabet rather than the one for
  // URLs.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(), ""},
      {std::string(1, '\0'), "AA=="},
      {std::string("\xff\xfe"), "//4="},
      {std::string("abc"), "YWJj"},
      {std::string("\xfb\xff\xbf\0", 4), "+/+/AA=="},
  };
  int i = 0;
  for (const auto& [bytes, want] : cases) {
    const std::string path = p("b" + std::to_string(i++));
    spit(path, bytes);
    const auto r = read_binary_file(path);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), want);
  }
  // Larger than one encoding slice: no padding or line breaks in the middle.
  const std::string big((3u << 20) + 1, '\0');
  spit(p("big"), big);
  const auto r = read_binary_file(p("big"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().size(), ((big.size() + 2) / 3) * 4);
  // 3145729 bytes give 4194308 characters, and the first "=" must be at 4194306. Padding after an
  // inner slice would be found earlier.
  EXPECT_EQ(r.value().find('='), r.value().size() - 2);
  EXPECT_EQ(r.value().find('\n'), std::string::npos);
  EXPECT_EQ(read_binary_file(p("missing")).error(), "No such file or directory (os error 2)");
}

TEST_F(FileCommands, ReadDirListsLinksAsNonFolders) {
  ASSERT_EQ(mkdir(p("d").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(p("d/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(p("elsewhere").c_str(), 0755), 0);
  spit(p("d/file"), "");
  spit(p("d/.hidden"), "");
  // FF is legal in a Linux file name but not in UTF-8. The command returns the raw bytes, and the
  // repair happens when the answer is encoded.
  spit(p("d/bad\xff name"), "");
  ASSERT_EQ(symlink(p("elsewhere").c_str(), p("d/link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink(p("gone").c_str(), p("d/dangling").c_str()), 0);
  const auto r = read_dir(p("d"));
  ASSERT_TRUE(r.ok()) << r.error();
  // A map, because the order of entries is not fixed. The comparison also shows that "." and ".."
  // are not listed.
  std::map<std::string, bool> got;
  for (const auto& e : r.value()) {
    EXPECT_EQ(e.path, p("d/") + e.name);
    got[e.name] = e.is_dir;
  }
  const std::map<std::string, bool> want = {{"sub", true},           {"file", false},        {".hidden", false},
                                            {"bad\xff name", false}, {"link-to-dir", false}, {"dangling", false}};
  EXPECT_EQ(got, want);
  // The answer replaces the broken byte, in name and path alike.
  const auto a = call("read_dir", {{"path", p("d")}});
  EXPECT_NE(a.find("\"name\":\"bad\xEF\xBF\xBD name\",\"path\":\"" + p("d/bad\xEF\xBF\xBD name") + "\""), std::string::npos)
      << a;
}

TEST_F(FileCommands, ReadDirFailures) {
  spit(p("f"), "");
  ASSERT_EQ(mkdir(p("target").c_str(), 0755), 0);
  spit(p("target/x"), "");
  ASSERT_EQ(symlink(p("target").c_str(), p("link").c_str()), 0);
  EXPECT_EQ(read_dir("").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_dir(p("missing")).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_dir(p("f")).error(), "Not a directory (os error 20)");
  // The folder named by the page may itself be reached through a link.
  const auto r = read_dir(p("link"));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 1u);
  // The path is built from the name that was asked for, not from the link's target.
  EXPECT_EQ(r.value()[0].path, p("link/x"));
}

TEST_F(FileCommands, RemoveDirNeverFollowsLinks) {
  ASSERT_EQ(mkdir(p("keep").c_str(), 0755), 0);
  spit(p("keep/precious"), "x");
  spit(p("keepfile"), "y");
  ASSERT_EQ(create_dir(p("tree/a/b/c")).ok(), true);
  spit(p("tree/a/b/c/f"), "");
  spit(p("tree/top"), "");
  // Write protection on a file does not stop its removal; the rights of the folder around it
  // decide that.
  ASSERT_EQ(chmod(p("tree/top").c_str(), 0444), 0);
  ASSERT_EQ(symlink(p("keep").c_str(), p("tree/a/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(p("keepfile").c_str(), p("tree/a/b/filelink").c_str()), 0);
  // This link leads back to the top of the tree, so a removal that followed links would walk in
  // circles.
  ASSERT_EQ(symlink(p("tree").c_str(), p("tree/a/b/c/loop").c_str()), 0);
  EXPECT_EQ(err_of(remove_dir(p("tree"))), "OK");
  EXPECT_FALSE(exists_nofollow(p("tree")));
  EXPECT_EQ(slurp(p("keep/precious")), "x");
  EXPECT_EQ(slurp(p("keepfile")), "y");
}

TEST_F(FileCommands, RemoveDirRefusals) {
  spit(p("f"), "");
  ASSERT_EQ(mkdir(p("real").c_str(), 0755), 0);
  spit(p("real/inside"), "x");
  ASSERT_EQ(symlink(p("real").c_str(), p("link").c_str()), 0);
  // With the trailing slash the system would normally resolve the link to its folder, so "link/"
  // must be caught separately from "link".
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {p("f"), "Not a directory (os error 20)"},
      {p("missing"), "No such file or directory (os error 2)"},
      {"", "No such file or directory (os error 2)"},
      // A link to a folder is not a folder: neither it nor the folder's content is touched.
      {p("link"), "Not a directory (os error 20)"},
      {p("link/"), "Not a directory (os error 20)"},
      {p("real/."), "Invalid argument (os error 22)"},
      {std::string("a\0b", 3), "strings passed to the system cannot contain NULs"},
  };
  for (const auto& c : cases) EXPECT_EQ(err_of(remove_dir(c.path)), c.want) << c.path;
  EXPECT_EQ(slurp(p("real/inside")), "x");
  EXPECT_TRUE(exists_nofollow(p("link")));
  EXPECT_TRUE(exists_nofollow(p("f")));
  // Through a link in the middle of the path, the named folder itself goes.
  EXPECT_EQ(err_of(remove_dir(p("link/../real/"))), "OK");
  EXPECT_FALSE(exists_nofollow(p("real")));
}

// Runs `body` in a child process as the unprivileged user "nobody" when the test runs as root
// (root ignores permission bits, so write-protection would show nothing); the child's exit
// status is the number of failed checks.
int run_unprivileged(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: after setuid the process would no longer have the right to change it.
    // Status 100 marks a failed switch.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  // 101 stands for a child that did not exit normally, for example one ended by a signal.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
  return WEXITSTATUS(status);
}

TEST_F(FileCommands, RemoveDirRemovesWriteProtectedFoldersOfTheTree) {
  const int failures = run_unprivileged([] {
    // The body may run as another user who cannot write to the fixture's folder, so it makes its
    // own. mkdtemp fills in the name in place and needs a writable array.
    char tmpl[] = "/tmp/kvx-ro-tree-XXXXXX";
    if (!mkdtemp(tmpl)) return 50;
    const std::string root = tmpl;
    int bad = 0;
    // Failures are counted instead of reported with EXPECT, because in a child process such a
    // report would not reach the parent's test result.
    const auto check = [&bad](bool ok) { bad += ok ? 0 : 1; };
    check(create_dir(root + "/tree/ro/inner").ok());
    check(create_dir(root + "/tree/closed").ok());
    check(create_dir(root + "/keep").ok());
    check(write_file(root + "/tree/ro/f", "x").ok());
    check(write_file(root + "/tree/ro/inner/g", "y").ok());
    check(write_file(root + "/tree/closed/h", "z").ok());
    check(write_file(root + "/keep/k", "k").ok());
    // A link to a write-protected folder outside: the link goes, the folder's rights stay.
    check(symlink((root + "/keep").c_str(), (root + "/tree/ro/inner/link").c_str()) == 0);
    check(chmod((root + "/keep").c_str(), 0555) == 0);
    // Entries can be deleted just from a folder that is writable, and closed, with no rights at
    // all, cannot even be listed. The removal therefore has to change the rights of the tree's
    // folders as it goes.
    check(chmod((root + "/tree/ro/inner").c_str(), 0555) == 0);
    check(chmod((root + "/tree/ro").c_str(), 0500) == 0);
    check(chmod((root + "/tree/closed").c_str(), 0) == 0);
    check(chmod((root + "/tree").c_str(), 0555) == 0);
    const auto r = remove_dir(root + "/tree");
    check(r.ok());
    if (!r.ok()) std::fprintf(stderr, "remove_dir: %s\n", r.error().c_str());
    check(!exists_nofollow(root + "/tree"));
    struct stat st {};
    // Had the rights been changed through the link, keep would no longer be 0555.
    check(stat((root + "/keep").c_str(), &st) == 0 && (st.st_mode & 0777) == 0555);
    check(slurp(root + "/keep/k") == "k");
    chmod((root + "/keep").c_str(), 0755);
    remove_dir(root);
    return bad;
  });
  EXPECT_EQ(failures, 0);
}

// Builds a chain of `depth` nested folders named "d" below `root` without path-length limits, a
// file at the bottom; returns nothing (asserts inside).
void make_deep_tree(const std::string& root, int depth) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  // A failed ASSERT leaves just this helper; the calling test goes on.
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    // Each level is made relative to the descriptor of the one above, so no path grows with the
    // depth.
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    // The parent is closed as soon as the child is open, which keeps the number of open
    // descriptors constant.
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int f = openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  close(f);
  close(fd);
}

TEST_F(FileCommands, RemoveDirHandlesTreesDeeperThanPathAndDescriptorLimits) {
  ASSERT_EQ(mkdir(p("deep").c_str(), 0755), 0);
  make_deep_tree(p("deep"), 2500);  // 5000 characters of path, more levels than descriptors
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lim = saved;
  // A removal that held one descriptor per level would run out after about a tenth of the 2500
  // levels.
  lim.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
  const auto r = remove_dir(p("deep"));
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(err_of(r), "OK");
  EXPECT_FALSE(exists_nofollow(p("deep")));
}

TEST_F(FileCommands, RemoveFile) {
  spit(p("ro"), "");
  ASSERT_EQ(chmod(p("ro").c_str(), 0444), 0);
  spit(p("target"), "x");
  ASSERT_EQ(symlink(p("target").c_str(), p("link").c_str()), 0);
  // The read-only file goes without complaint, and of the link just the link itself. A folder is
  // refused.
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {p("ro"), "OK"},
      {p("link"), "OK"},
      {p("missing"), "No such file or directory (os error 2)"},
      {dir_, "Is a directory (os error 21)"},
      {"", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(err_of(remove_file(c.path)), c.want) << c.path;
  EXPECT_EQ(slurp(p("target")), "x");  // removing a link leaves its target
}

// open_folder runs the desktop opener found on PATH; a stand-in records its arguments.
class OpenFolder : public TempDirTest {
 protected:
  // The base class goes first because p() needs the temporary folder. PATH is copied into a
  // string, as setenv may invalidate the pointer that getenv returned.
  void SetUp() override {
    TempDirTest::SetUp();
    saved_path_ = getenv("PATH") ? getenv("PATH") : "";
    ASSERT_EQ(mkdir(p("bin").c_str(), 0755), 0);
  }
  // PATH belongs to the whole process, so it is restored for the tests that follow.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    TempDirTest::TearDown();
  }
  // The script writes the argument count and the first argument to args.tmp and then renames it,
  // so args appears complete or not at all.
  void install_opener() {
    spit(p("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + p("args.tmp") + "\"\nmv \"" +
                                p("args.tmp") + "\" \"" + p("args") + "\"\n");
    ASSERT_EQ(chmod(p("bin/xdg-open").c_str(), 0755), 0);
  }
  // open_folder returns without waiting for the opener, so the result is polled for, at most 500
  // times 10 ms, about 5 s.
  std::string wait_for_args() {
    for (int i = 0; i < 500 && !exists_nofollow(p("args")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return slurp(p("args"));
  }
  std::string saved_path_;
};

TEST_F(OpenFolder, PassesThePathAsOneArgumentWithoutAShell) {
  install_opener();
  setenv("PATH", (p("bin") + ":/usr/bin:/bin").c_str(), 1);
  // Every character here that a shell would act on must arrive unchanged. If a shell did see the
  // text, the touch would create the file checked at the end.
  const std::string odd = p("has space; $(touch " + p("pwned") + ") 'q\"");
  EXPECT_EQ(err_of(open_folder(odd)), "OK");  // the folder need not exist
  EXPECT_EQ(wait_for_args(), "1\n" + odd + "\n");
  EXPECT_FALSE(exists_nofollow(p("pwned")));
}

TEST_F(OpenFolder, APathIsNeverTakenForAnOption) {
  install_opener();
  setenv("PATH", (p("bin") + ":/usr/bin:/bin").c_str(), 1);
  // With a null buffer getcwd allocates the result, which is why it is freed here.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string here = cwd;
  free(cwd);
  EXPECT_EQ(err_of(open_folder("--help")), "OK");
  // A relative path reaches the opener as an absolute one, so it starts with a slash and cannot
  // look like an option.
  EXPECT_EQ(wait_for_args(), "1\n" + here + "/--help\n");
}

TEST_F(OpenFolder, TheOpenerGetsOurEnvironmentWithoutThePageEngineSettings) {
  for (const auto& s : kvx::shell::page_engine_settings()) unsetenv(std::string(s.variable).c_str());
  kvx::shell::set_page_engine_environment();
  // Without this check the test would pass even if there had been nothing to strip.
  ASSERT_FALSE(kvx::shell::engine_variables_set().empty());
  setenv("KVX_TEST_MARK", "kept", 1);
  // Prints just the variables of interest, sorted to give a fixed order. The marker proves that
  // the rest of the environment is passed on rather than emptied.
  spit(p("bin/xdg-open"), "#!/bin/sh\nenv | grep -E '^(JSC_|KVX_TEST_MARK=)' | sort > \"" + p("args.tmp") + "\"\nmv \"" +
                              p("args.tmp") + "\" \"" + p("args") + "\"\n");
  ASSERT_EQ(chmod(p("bin/xdg-open").c_str(), 0755), 0);
  setenv("PATH", (p("bin") + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(err_of(open_folder(dir_)), "OK");
  EXPECT_EQ(wait_for_args(), "KVX_TEST_MARK=kept\n");
}

TEST_F(OpenFolder, EmptyPathIsPassedAsAnEmptyArgument) {
  install_opener();
  setenv("PATH", (p("bin") + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(call("open_folder", {{"path", ""}}), "OK null");
  // One argument, and it is an empty line: unlike other relative paths, the empty one is not
  // joined to the current folder.
  EXPECT_EQ(wait_for_args(), "1\n\n");
}

TEST_F(OpenFolder, ReapsTheOpenerWithoutWaitingForIt) {
  // The opener holds until the test lets it go (or gives up after 10 s and says so), so a call
  // that waited for it would be seen, with no timing involved.
  spit(p("bin/xdg-open"), "#!/bin/sh\nfor i in $(seq 1000); do [ -e \"" + p("go") +
                              "\" ] && exit 0; sleep 0.01; done\ntouch \"" + p("gave-up") + "\"\n");
  ASSERT_EQ(chmod(p("bin/xdg-open").c_str(), 0755), 0);
  setenv("PATH", (p("bin") + ":/usr/bin:/bin").c_str(), 1);
  ASSERT_EQ(err_of(open_folder(dir_)), "OK");
  // The opener is still holding at this point. A call that waited for it would return after
  // gave-up was created.
  EXPECT_FALSE(exists_nofollow(p("gave-up")));
  spit(p("go"), "");
  // Once it has ended, no child of ours is left (not even a zombie).
  bool reaped = false;
  for (int i = 0; i < 1000 && !reaped; ++i) {
    siginfo_t info{};
    // WNOWAIT looks at a finished child without collecting it, so the test does not do the reaping
    // it checks for, and WNOHANG keeps it from blocking. ECHILD means that no child is left,
    // running or ended.
    reaped = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped);
}

TEST_F(OpenFolder, MissingOpenerIsAnError) {
  setenv("PATH", p("bin").c_str(), 1);  // empty folder
  // The opener could not be started, and that failure has to reach the caller although open_folder
  // does not wait for the opener to finish.
  EXPECT_EQ(err_of(open_folder(dir_)), "No such file or directory (os error 2)");
  EXPECT_EQ(err_of(open_folder(std::string("a\0b", 3))), "strings passed to the system cannot contain NULs");
}

}  // namespace
}  // namespace kvx::test
