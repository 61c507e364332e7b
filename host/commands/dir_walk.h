#pragma once
// Folder listing and a descent through a folder tree that never follows symbolic links.
// Every step below the top is made relative to an open folder descriptor with O_NOFOLLOW, so a
// folder swapped for a link while a command runs is not entered. Only a bounded number of
// descriptors stays open, so trees deeper than the descriptor limit (or PATH_MAX) still work.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvx::fswalk {

// One entry of a listing. `st` is filled only when the listing was asked for it (lstat of the
// entry itself, so a link gives the link's own data).
struct Entry {
  std::string name;
  bool is_dir = false;  // a real folder; false for a link to a folder
  struct stat st {};
};

// Lists the folder open at `dirfd` (the descriptor stays open and owned by the caller), in the
// order the system returns, without "." and "..". With `with_stat`, each entry is lstat'ed; an
// entry that vanished meanwhile is left out. Returns 0, or the errno that broke the listing off.
int list_dir(int dirfd, bool with_stat, const std::function<void(Entry&&)>& each);

// Opens `name` inside `dirfd` as a folder without following a link: -1 and errno otherwise.
int open_subdir(int dirfd, const std::string& name);

// A chain of open folders from a root down to the folder being worked on.
class DirChain {
 public:
  struct Frame {
    int fd = -1;  // -1 while closed to save descriptors; reopened on demand
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // name inside the parent frame
    std::vector<std::string> subdirs;  // work still to do below this folder
    std::size_t next = 0;
    std::uint64_t latest = 0;  // used by the time scan
  };

  // Takes ownership of `root_fd` (an open folder).
  explicit DirChain(int root_fd);
  ~DirChain();
  DirChain(const DirChain&) = delete;
  DirChain& operator=(const DirChain&) = delete;

  std::size_t depth() const { return frames_.size(); }
  Frame& top() { return frames_.back(); }

  // Descriptor of the top frame, reopened if it was closed: -1 and errno when that fails
  // (the folder was moved or replaced meanwhile).
  int top_fd() { return fd_of(frames_.size() - 1); }

  // Enters `name` below the top frame. Returns 0, or the errno of the failure: ENOTDIR or ELOOP
  // when it is not a real folder, ELOOP as well when it is one of its own ancestors (bind mounts).
  int push(const std::string& name);

  // Leaves the top frame (never the root) and returns its name.
  std::string pop();

  // Upper bound of descriptors held at once (the root included).
  static constexpr std::size_t kMaxOpen = 48;

 private:
  int fd_of(std::size_t i);
  void limit_open(std::size_t keep);
  void close_frame(Frame& f);

  std::vector<Frame> frames_;
  std::set<std::pair<dev_t, ino_t>> ancestors_;
  std::size_t open_ = 0;
};

}  // namespace kvx::fswalk
