// Scan of a folder tree for its newest modification time. Iterative (the main thread's stack stays
// flat however deep the tree) and descriptor-relative, so links are never entered, not even one
// that replaces a folder while the scan runs.
//
// Failure rules: at the top, an unreadable listing is the answer; below it, a folder whose listing
// fails adds nothing of its content, though its own time was counted by its parent's listing.

#include "host/commands/folder_mtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/commands/dir_walk.h"
#include "host/commands/file_commands.h"

namespace kvx {
namespace {

// Lists the top frame: folds every entry's own time into `latest`, keeps the real folders.
int scan_top(fswalk::DirChain& chain) {
  const int fd = chain.top_fd();
  if (fd < 0) return errno;
  auto& frame = chain.top();
  std::uint64_t latest = 0;
  std::vector<std::string> subdirs;
  const int err = fswalk::list_dir(fd, true, [&](fswalk::Entry&& e) {
    const auto& t = e.st.st_mtim;
    if (t.tv_sec >= 0) {  // times before 1970 do not count
      const std::uint64_t ms =
          static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
      latest = std::max(latest, ms);
    }
    if (e.is_dir) subdirs.push_back(std::move(e.name));
  });
  if (err != 0) return err;
  frame.latest = latest;
  frame.subdirs = std::move(subdirs);
  return 0;
}

}  // namespace

Outcome<std::uint64_t> get_folder_mtime(std::string_view path_in) {
  using R = Outcome<std::uint64_t>;
  if (path_in.empty()) return R::failure(os_error_text(ENOENT));
  if (has_nul(path_in)) return R::failure(kNulText);
  // The top folder is opened as a listing would open it: a link naming it is followed.
  const int root = open(std::string(path_in).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return R::failure(os_error_text(errno));
  fswalk::DirChain chain(root);
  if (const int err = scan_top(chain); err != 0) return R::failure(os_error_text(err));
  for (;;) {
    auto& top = chain.top();
    if (top.next < top.subdirs.size()) {
      const std::string name = top.subdirs[top.next++];
      if (chain.push(name) != 0) continue;  // gone, replaced by a link, or a mount cycle
      if (scan_top(chain) != 0) chain.pop();  // its content counts for nothing
      continue;
    }
    if (chain.depth() == 1) return top.latest;
    const std::uint64_t below = top.latest;
    chain.pop();
    chain.top().latest = std::max(chain.top().latest, below);
  }
}

}  // namespace kvx
