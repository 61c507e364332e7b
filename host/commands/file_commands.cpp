// File and folder commands over POSIX calls. Failures answer the system's error text; texts the
// host detects itself (invalid UTF-8, NUL in a path) have fixed wording.

#include "host/commands/file_commands.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "host/commands/dir_walk.h"
#include "host/commands/json_text.h"
#include "shell/core/engine_env.h"

extern char** environ;

namespace kvx {
namespace {

template <class T>
Outcome<T> fail_errno(int err) {
  return Outcome<T>::failure(os_error_text(err));
}

// Closes a descriptor when leaving scope.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) close(fd);
  }
};

int write_all(int fd, std::string_view data, bool& wrote_zero) {
  wrote_zero = false;
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) {
      wrote_zero = true;
      return 0;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string entry_path(std::string_view folder, std::string_view name) {
  std::string p(folder);
  if (p.empty() || p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}

int read_whole_file(const std::string& path, std::string& out) {
  // Opened without blocking so that a pipe without a writer cannot hold the window; anything but a
  // regular file (a pipe, a socket, a device such as /dev/zero that never ends) is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  FdGuard guard{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string read_failure_text(int err) { return err == kNotRegularFile ? kNotRegularText : os_error_text(err); }

Outcome<Nothing> write_file(std::string_view path_in, std::string_view contents) {
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  const std::string path(path_in);
  const std::string tmp = path + ".tmp";
  // A leftover temporary file (or a link or hard link planted there) is replaced by a file of our
  // own: unlink it, then create exclusively, which never follows a link and never writes into an
  // inode shared with another name. A folder there fails the unlink and touches nothing.
  if (unlink(tmp.c_str()) != 0 && errno != ENOENT) return fail_errno<Nothing>(errno);
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail_errno<Nothing>(errno);
  bool wrote_zero = false;
  if (const int err = write_all(fd, contents, wrote_zero); err != 0) {
    close(fd);
    return fail_errno<Nothing>(err);
  }
  if (wrote_zero) {
    close(fd);
    return Outcome<Nothing>::failure(kWriteZeroText);
  }
  if (fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    return fail_errno<Nothing>(err);
  }
  if (close(fd) != 0 && errno != EINTR) return fail_errno<Nothing>(errno);
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return fail_errno<Nothing>(err);
  }
  return Nothing{};
}

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path without its last component, or "" when there is none to strip.
std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return "";
  std::size_t p = slash;
  while (p > 0 && path[p - 1] == '/') --p;
  if (p == 0) return path[0] == '/' && end > 1 ? "/" : "";
  return path.substr(0, p);
}

}  // namespace

Outcome<Nothing> create_dir(std::string_view path_in) {
  if (path_in.empty()) return Nothing{};
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  // Create from the deepest existing level down; iterative so that long paths cost no stack.
  std::vector<std::string> pending{std::string(path_in)};
  while (!pending.empty()) {
    const std::string& p = pending.back();
    if (mkdir(p.c_str(), 0777) == 0) {
      pending.pop_back();
      continue;
    }
    const int err = errno;
    if (err == ENOENT) {
      std::string parent = parent_of(p);
      if (parent.empty()) return Outcome<Nothing>::failure(kCreateTreeText);
      pending.push_back(std::move(parent));
      continue;
    }
    if (is_folder(p)) {  // made by someone else meanwhile, or there from the start
      pending.pop_back();
      continue;
    }
    return fail_errno<Nothing>(err);
  }
  return Nothing{};
}

bool path_exists(std::string_view path_in) {
  if (path_in.empty() || has_nul(path_in)) return false;
  struct stat st {};
  return stat(std::string(path_in).c_str(), &st) == 0;
}

Outcome<std::string> read_file(std::string_view path_in) {
  if (has_nul(path_in)) return Outcome<std::string>::failure(kNulText);
  std::string data;
  if (const int err = read_whole_file(std::string(path_in), data); err != 0) {
    return Outcome<std::string>::failure(read_failure_text(err));
  }
  if (!text::is_valid_utf8(data)) return Outcome<std::string>::failure(kInvalidUtf8Text);
  return data;
}

Outcome<std::string> read_binary_file(std::string_view path_in) {
  if (has_nul(path_in)) return Outcome<std::string>::failure(kNulText);
  std::string data;
  if (const int err = read_whole_file(std::string(path_in), data); err != 0) {
    return Outcome<std::string>::failure(read_failure_text(err));
  }
  std::string out;
  out.resize((data.size() + 2) / 3 * 4);
  // In slices whose size is a multiple of 3, so no padding lands in the middle and the length
  // always fits the encoder's int.
  constexpr std::size_t kSlice = 3 << 20;
  std::size_t written = 0;
  for (std::size_t at = 0; at < data.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, data.size() - at);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                        reinterpret_cast<const unsigned char*>(data.data() + at), static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

Outcome<std::vector<FileEntry>> read_dir(std::string_view path_in) {
  using R = Outcome<std::vector<FileEntry>>;
  if (path_in.empty()) return fail_errno<std::vector<FileEntry>>(ENOENT);
  if (has_nul(path_in)) return R::failure(kNulText);
  const int fd = open(std::string(path_in).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_errno<std::vector<FileEntry>>(errno);
  FdGuard guard{fd};
  std::vector<FileEntry> entries;
  const int err = fswalk::list_dir(fd, false, [&](fswalk::Entry&& e) {
    FileEntry fe;
    fe.path = entry_path(path_in, e.name);
    fe.name = std::move(e.name);
    fe.is_dir = e.is_dir;
    entries.push_back(std::move(fe));
  });
  if (err != 0) return fail_errno<std::vector<FileEntry>>(err);
  return entries;
}

namespace {

// A write-protected folder of ours cannot have its entries removed until its owner may write it:
// add the owner's rights on the open folder itself (never through a name, so never via a link).
void make_owner_writable(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) return;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
}

// Gives the owner of our own folder `name` below `parent` all rights on it, for a folder that
// refuses us (no read or search right). O_PATH opens it without rights and never through a link;
// the descriptor's /proc name then changes that folder itself, whatever the name points to by now.
bool grant_owner_rights(int parent, const std::string& name) {
  const int pfd = openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (pfd < 0) return false;
  struct stat st {};
  bool granted = false;
  if (fstat(pfd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
    const std::string proc = "/proc/self/fd/" + std::to_string(pfd);
    granted = chmod(proc.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0;
  }
  close(pfd);
  return granted;
}

int grant_and_push(fswalk::DirChain& chain, const std::string& name) {
  const int err = chain.push(name);
  if (err != EACCES) return err;
  const int parent = chain.top_fd();
  return parent >= 0 && grant_owner_rights(parent, name) ? chain.push(name) : err;
}

// Empties the folder open at `root_fd` (owned by the chain) without following links.
int empty_tree(int root_fd) {
  fswalk::DirChain chain(root_fd);
  // Lists the top frame: unlinks what is not a folder, keeps the folders for later.
  auto clear_files = [&chain]() -> int {
    const int fd = chain.top_fd();
    if (fd < 0) return errno;
    make_owner_writable(fd);
    std::vector<fswalk::Entry> entries;
    const int err = fswalk::list_dir(fd, false, [&](fswalk::Entry&& e) { entries.push_back(std::move(e)); });
    if (err != 0) return err;
    for (auto& e : entries) {
      if (e.is_dir) {
        chain.top().subdirs.push_back(std::move(e.name));
      } else if (unlinkat(fd, e.name.c_str(), 0) != 0) {
        if (errno == EISDIR) {  // became a folder since it was listed
          chain.top().subdirs.push_back(std::move(e.name));
        } else if (errno != ENOENT) {
          return errno;
        }
      }
    }
    return 0;
  };
  if (const int err = clear_files(); err != 0) return err;
  for (;;) {
    auto& top = chain.top();
    if (top.next < top.subdirs.size()) {
      const std::string name = top.subdirs[top.next++];
      const int err = grant_and_push(chain, name);
      if (err == ENOENT) continue;
      if (err == ENOTDIR || err == ELOOP) {
        // Replaced by a file or a link since it was listed: remove that, never what it points to.
        const int fd = chain.top_fd();
        if (fd < 0) return errno;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          return errno;
        }
        if (S_ISDIR(st.st_mode)) return err;  // a folder that is its own ancestor (bind mount)
        if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
        continue;
      }
      if (err != 0) return err;
      if (const int lerr = clear_files(); lerr != 0) return lerr;
      continue;
    }
    if (chain.depth() == 1) return 0;
    const std::string name = chain.pop();
    const int parent = chain.top_fd();
    if (parent < 0) return errno;
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  }
}

}  // namespace

Outcome<Nothing> remove_dir(std::string_view path_in) {
  if (path_in.empty()) return fail_errno<Nothing>(ENOENT);
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  // Split into the parent (resolved normally) and the last component (never followed).
  std::string path(path_in);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return fail_errno<Nothing>(EBUSY);
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base == "." || base == "..") return fail_errno<Nothing>(EINVAL);
  const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return fail_errno<Nothing>(errno);
  FdGuard guard{parent_fd};
  int root = fswalk::open_subdir(parent_fd, base);
  if (root < 0 && errno == EACCES) {
    if (grant_owner_rights(parent_fd, base)) root = fswalk::open_subdir(parent_fd, base);
    else errno = EACCES;
  }
  if (root < 0) {
    // A link, even one to a folder, is not a folder to empty.
    return fail_errno<Nothing>(errno == ELOOP ? ENOTDIR : errno);
  }
  if (const int err = empty_tree(root); err != 0) return fail_errno<Nothing>(err);
  if (unlinkat(parent_fd, base.c_str(), AT_REMOVEDIR) != 0) return fail_errno<Nothing>(errno);
  return Nothing{};
}

Outcome<Nothing> remove_file(std::string_view path_in) {
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  if (unlink(std::string(path_in).c_str()) != 0) return fail_errno<Nothing>(errno);
  return Nothing{};
}

namespace {

// The folder holding `path`, for locking: the path up to its last "/", or "." without one.
std::string lock_folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Holds an exclusive lock on a folder (released when the process ends, even by a kill).
struct FolderLock {
  int fd = -1;
  int err = 0;
  explicit FolderLock(const std::string& folder) {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      err = errno;
      return;
    }
    while (flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
  }
  ~FolderLock() {
    if (fd >= 0) close(fd);  // also releases the lock
  }
};

// 0 when the file holds what is expected, else the errno of a failed read or -2 for a mismatch.
int check_expectation(const std::string& path, const Expectation& expected) {
  if (expected.kind == Expectation::Kind::Any) return 0;
  std::string current;
  const int err = read_whole_file(path, current);
  if (err == ENOENT) return expected.kind == Expectation::Kind::Absent ? 0 : -2;
  if (err != 0) return err == kNotRegularFile ? -2 : err;
  return expected.kind == Expectation::Kind::Text && current == expected.text ? 0 : -2;
}

}  // namespace

Outcome<Nothing> write_file(std::string_view path_in, std::string_view contents, const Expectation& expected) {
  if (expected.kind == Expectation::Kind::Any) return write_file(path_in, contents);
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  const std::string path(path_in);
  const FolderLock lock(lock_folder_of(path));
  if (lock.err != 0) return fail_errno<Nothing>(lock.err);
  if (const int c = check_expectation(path, expected); c != 0) {
    return c == -2 ? Outcome<Nothing>::failure(kChangedOnDiskText) : fail_errno<Nothing>(c);
  }
  return write_file(path_in, contents);
}

Outcome<Nothing> remove_file(std::string_view path_in, const Expectation& expected) {
  if (expected.kind == Expectation::Kind::Any) return remove_file(path_in);
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  const std::string path(path_in);
  const FolderLock lock(lock_folder_of(path));
  if (lock.err != 0) return fail_errno<Nothing>(lock.err);
  if (const int c = check_expectation(path, expected); c != 0) {
    return c == -2 ? Outcome<Nothing>::failure(kChangedOnDiskText) : fail_errno<Nothing>(c);
  }
  return remove_file(path_in);
}

Outcome<Nothing> open_folder(std::string_view path_in) {
  if (has_nul(path_in)) return Outcome<Nothing>::failure(kNulText);
  // An absolute path can never be taken for an option, even one beginning with "-".
  std::string path(path_in);
  if (!path.empty() && path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return fail_errno<Nothing>(errno);
    path = std::string(cwd) + (std::string_view(cwd) == "/" ? "" : "/") + path;
    free(cwd);
  }
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
  // The opener starts with default signal handling and nothing blocked, whatever this thread has.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Our environment, without the settings meant for the page's script engine alone.
  std::vector<std::string> env = shell::environment_without_engine_settings(environ);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // No shell: the path is one argument whatever it contains.
  const int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  if (err != 0) return fail_errno<Nothing>(err);
  // Not waited for; a detached thread reaps it so no zombie is left behind.
  const auto reap = [pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the opener has started all the same; it stays a zombie until exit.
  }
  return Nothing{};
}

}  // namespace kvx
