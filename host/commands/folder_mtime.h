#pragma once
// The newest modification time anywhere below a folder, for the page's change detection.

#include <cstdint>
#include <string_view>

#include "host/commands/outcome.h"

namespace kvx {

// Milliseconds since 1970 of the newest entry below `path` (the folder's own time excluded);
// links are counted by their own time and never entered. 0 when nothing counts.
Outcome<std::uint64_t> get_folder_mtime(std::string_view path);

}  // namespace kvx
