/*
 * Lists folders and keeps the stack of folders for a descent. push enters a child and records its
 * device and inode, pop leaves it again, and limit_open closes descriptors in between once too
 * many are open. fd_of reopens a closed one on demand and accepts it only if it is still the
 * folder entered before. The frames, the ancestor set and the open count describe the same chain,
 * so they have to change together.
 */
#include "host/commands/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvx::fswalk {

int list_dir(int dirfd, bool with_stat, const std::function<void(Entry&&)>& each) {
  // closedir also closes the descriptor given to fdopendir, so the stream gets a duplicate and the
  // caller's own stays open.
  const int dup_fd = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return errno;
  DIR* dir = fdopendir(dup_fd);
  if (!dir) {
    const int err = errno;
    close(dup_fd);
    return err;
  }
  // The duplicate shares the read position with `dirfd`; start from the beginning.
  rewinddir(dir);
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      result = errno;
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    Entry e;
    e.name = d->d_name;
    if (with_stat) {
      if (fstatat(dirfd, d->d_name, &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed since it was listed
        result = errno;
        break;
      }
      e.is_dir = S_ISDIR(e.st.st_mode);
    } else if (d->d_type == DT_UNKNOWN) {
      struct stat st {};
      // Some file systems report no type, so the entry is looked up; if that fails it counts as
      // not a folder.
      e.is_dir = fstatat(dirfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    } else {
      e.is_dir = d->d_type == DT_DIR;
    }
    each(std::move(e));
  }
  closedir(dir);
  return result;
}

int open_subdir(int dirfd, const std::string& name) {
  return openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

DirChain::DirChain(int root_fd) {
  Frame root;
  root.fd = root_fd;
  struct stat st {};
  if (fstat(root_fd, &st) == 0) {
    root.dev = st.st_dev;
    root.ino = st.st_ino;
  }
  ancestors_.insert({root.dev, root.ino});
  frames_.push_back(std::move(root));
  open_ = 1;
}

DirChain::~DirChain() {
  for (auto& f : frames_) close_frame(f);
}

void DirChain::close_frame(Frame& f) {
  if (f.fd >= 0) {
    close(f.fd);
    f.fd = -1;
    --open_;
  }
}

int DirChain::push(const std::string& name) {
  const int parent = top_fd();
  if (parent < 0) return errno;
  const int fd = open_subdir(parent, name);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return err;
  }
  // Entering a folder that is already in the chain would make the descent endless.
  if (ancestors_.count({st.st_dev, st.st_ino})) {
    close(fd);
    return ELOOP;
  }
  Frame f;
  f.fd = fd;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.name = name;
  ancestors_.insert({f.dev, f.ino});
  frames_.push_back(std::move(f));
  ++open_;
  limit_open(frames_.size() - 1);
  return 0;
}

// Needs at least two frames, as the parent's index would wrap around with only the root left. A
// failure to reopen the parent is not reported here; the next top_fd tries again.
std::string DirChain::pop() {
  // Reopen the parent through ".." while the child is still open: one step instead of a walk.
  fd_of(frames_.size() - 2);
  Frame& f = frames_.back();
  std::string name = std::move(f.name);
  close_frame(f);
  ancestors_.erase({f.dev, f.ino});
  frames_.pop_back();
  return name;
}

static bool same_folder(int fd, dev_t dev, ino_t ino) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

int DirChain::fd_of(std::size_t i) {
  Frame& target = frames_[i];
  if (target.fd >= 0) return target.fd;
  int fd = -1;
  if (i + 1 < frames_.size() && frames_[i + 1].fd >= 0) {
    fd = openat(frames_[i + 1].fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The child may have been moved elsewhere, so its ".." counts only if it is the recorded
    // parent; otherwise the walk from above is tried.
    if (fd >= 0 && !same_folder(fd, target.dev, target.ino)) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    // Walk down from the nearest open ancestor, checking each folder is the one entered before.
    std::size_t j = i;
    while (frames_[j].fd < 0) --j;  // the root is always open
    int cur = frames_[j].fd;
    for (std::size_t k = j + 1; k <= i; ++k) {
      const int next = open_subdir(cur, frames_[k].name);
      const int err = errno;
      // Closes only the steps in between: the starting descriptor still belongs to its frame.
      // errno is saved first because close may change it.
      if (cur != frames_[j].fd) close(cur);
      if (next < 0) {
        errno = err;
        return -1;
      }
      if (!same_folder(next, frames_[k].dev, frames_[k].ino)) {
        close(next);
        errno = ENOENT;
        return -1;
      }
      cur = next;
    }
    fd = cur;
  }
  target.fd = fd;
  ++open_;
  limit_open(i);
  return fd;
}

// Spares the root, the last frame and the one at keep, which fd_of may have just reopened for its
// caller. With 48 allowed, entering frame 48 makes 49 open, so frame 1 is closed.
void DirChain::limit_open(std::size_t keep) {
  // Close the shallowest descriptors first: the deep end is where the work goes on.
  for (std::size_t k = 1; open_ > kMaxOpen && k < frames_.size(); ++k) {
    if (k == keep || k + 1 == frames_.size()) continue;
    close_frame(frames_[k]);
  }
}

}  // namespace kvx::fswalk
