#pragma once
// Shared-memory files that carry raw-byte answers to the web process, kept for reuse.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kvx::shell::gtk {

// Shared-memory files kept for raw-byte answers while answers come in a row (a large body comes in
// chunks): filled through a mapping of ours and read by the web process through a descriptor.
// Memory written once is written again far faster than fresh memory. Sealed so that no one can
// resize them and nothing but the mapping we made before the seal can write them: the web process
// only reads. A file is lent out until the web process has read it.
class SharedBytesPool {
 public:
  static constexpr size_t kMaxFiles = 3;
  static constexpr size_t kGranule = size_t{1} << 20;
  // Every file has room for the largest chunk of a body the HTTP client hands out (8 MiB and the
  // byte after it), so that any free file takes any chunk; pages never written cost nothing.
  static constexpr size_t kFileSize = size_t{9} << 20;

  SharedBytesPool() = default;
  SharedBytesPool(const SharedBytesPool&) = delete;
  SharedBytesPool& operator=(const SharedBytesPool&) = delete;
  ~SharedBytesPool() { clear(); }

  struct Lent {
    int fd = -1;       // a descriptor of our own for the message, or -1 when no file is free
    size_t file = 0;   // to give back
  };

  // A file holding `bytes` from its start.
  Lent lend(const std::vector<uint8_t>& bytes) {
    File* pick = nullptr;
    for (File& f : files_) {
      if (!f.lent && f.capacity >= bytes.size() && (!pick || f.capacity < pick->capacity)) pick = &f;
    }
    if (!pick) {
      // Room for a new file, or a free one too small to replace.
      auto small = std::find_if(files_.begin(), files_.end(), [](const File& f) { return !f.lent; });
      if (files_.size() >= kMaxFiles && small == files_.end()) return {};
      File made = make(std::max(kFileSize, (bytes.size() + kGranule - 1) / kGranule * kGranule));
      if (made.fd < 0) return {};
      if (files_.size() >= kMaxFiles) {
        unmake(*small);
        *small = made;
        pick = &*small;
      } else {
        files_.push_back(made);
        pick = &files_.back();
      }
    }
    int fd = dup(pick->fd);
    if (fd < 0) return {};
    if (!bytes.empty()) std::memcpy(pick->map, bytes.data(), bytes.size());
    pick->lent = true;
    return {fd, pick->id};
  }

  void give_back(size_t file) {
    for (File& f : files_)
      if (f.id == file) f.lent = false;
  }

  // Files not lent out are let go (after a quiet while: they hold memory for nothing then).
  void release_idle() {
    std::erase_if(files_, [](File& f) {
      if (f.lent) return false;
      unmake(f);
      return true;
    });
  }

 private:
  struct File {
    int fd = -1;
    uint8_t* map = nullptr;
    size_t capacity = 0;
    size_t id = 0;
    bool lent = false;
  };

  File make(size_t capacity) {
    File f;
    f.fd = memfd_create("kvx-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (f.fd < 0) return f;
    void* map = MAP_FAILED;
    if (ftruncate(f.fd, static_cast<off_t>(capacity)) == 0)
      map = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, f.fd, 0);
    if (map == MAP_FAILED ||
        fcntl(f.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0) {
      if (map != MAP_FAILED) munmap(map, capacity);
      close(f.fd);
      f.fd = -1;
      return f;
    }
    f.map = static_cast<uint8_t*>(map);
    f.capacity = capacity;
    f.id = ++made_;
    return f;
  }
  static void unmake(File& f) {
    if (f.map) munmap(f.map, f.capacity);
    if (f.fd >= 0) close(f.fd);
    f = File{};
  }
  void clear() {
    for (File& f : files_) unmake(f);
    files_.clear();
  }

  std::vector<File> files_;
  size_t made_ = 0;
};

}  // namespace kvx::shell::gtk
