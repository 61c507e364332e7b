// Stored data holds the user's state, tokens included: the folder is private (0700), each file
// 0600, and a write goes through a flushed temporary file renamed over the old one, so a crash or
// a full disk never leaves a stored text half written. Failures to find or create the folder are
// answered like any other failure (the page falls back to its own storage) rather than ending
// the process and losing the page's unsaved state.

#include "host/commands/storage/stored_data.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <set>
#include <cstdlib>

#include "host/commands/file_commands.h"
#include "host/commands/json_text.h"

namespace kvx {
namespace {

constexpr const char* kReadPrefix = "Failed to read stored data: ";
constexpr const char* kWritePrefix = "Failed to write stored data: ";
constexpr const char* kRemovePrefix = "Failed to remove stored data: ";
constexpr const char* kBadKeyText = "the key cannot name a file inside the storage folder";

bool is_absolute(const char* p) { return p && p[0] == '/'; }

// mkdir -p with private permissions; 0 or errno.
int make_private_dirs(const std::string& path) {
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (part.empty() || part.back() == '/') continue;
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

constexpr std::string_view kTempPrefix = ".stored-";

// Removes temporary files of saves that were interrupted (the process ended between creating the
// file and renaming it). One touched within the last minute may belong to a save of another
// instance that is still under way, so it is left alone.
void remove_leftover_temporaries(const std::string& storage) {
  const int fd = open(storage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const auto listed = read_dir(storage);
  const time_t cutoff = time(nullptr) - 60;
  if (listed.ok()) {
    for (const auto& e : listed.value()) {
      if (e.is_dir || !e.name.starts_with(kTempPrefix) || e.name.size() != kTempPrefix.size() + 6) continue;
      struct stat st {};
      if (fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_mtime < cutoff) {
        unlinkat(fd, e.name.c_str(), 0);
      }
    }
  }
  close(fd);
}

// The path of the key's stored file, creating the storage folder when it is missing; on failure
// `error` receives the text that follows the command's prefix.
std::optional<std::string> storage_file_path(std::string_view key, std::string& error) {
  const auto app_dir = app_data_dir();
  if (!app_dir) {
    error = "Failed to get app data directory: neither XDG_DATA_HOME nor HOME is an absolute path";
    return std::nullopt;
  }
  const std::string storage = *app_dir + "/storage";
  struct stat st {};
  if (stat(storage.c_str(), &st) != 0) {
    if (const int err = make_private_dirs(storage); err != 0) {
      error = "Failed to create storage directory: " + os_error_text(err);
      return std::nullopt;
    }
  }
  // Once per storage folder and run (commands run one at a time on the main thread).
  static std::set<std::string> swept;
  if (swept.insert(storage).second) remove_leftover_temporaries(storage);
  return storage + "/" + std::string(key) + ".json";
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (is_absolute(xdg)) return std::string(xdg) + "/com.pelmora.dev";
  const char* home = std::getenv("HOME");
  if (is_absolute(home)) return std::string(home) + "/.local/share/com.pelmora.dev";
  return std::nullopt;
}

bool is_valid_storage_key(std::string_view key) {
  if (key.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  if (key == "." || key == "..") return false;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (key.size() >= 2 && is_letter(key[0]) && key[1] == ':') return false;  // drive designation
  return true;
}

Outcome<std::optional<std::string>> get_stored_data(std::string_view key) {
  using R = Outcome<std::optional<std::string>>;
  if (!is_valid_storage_key(key)) return R::failure(std::string(kReadPrefix) + kBadKeyText);
  std::string error;
  const auto file = storage_file_path(key, error);
  if (!file) return R::failure(kReadPrefix + error);
  // Only a missing file means nothing is stored; any other failure to look is an error.
  struct stat st {};
  if (stat(file->c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return R::failure(kReadPrefix + os_error_text(errno));
  }
  std::string data;
  if (const int err = read_whole_file(*file, data); err != 0) {
    return R::failure(kReadPrefix + read_failure_text(err));
  }
  if (!text::is_valid_utf8(data)) return R::failure(std::string(kReadPrefix) + kInvalidUtf8Text);
  return std::optional<std::string>(std::move(data));
}

Outcome<Nothing> set_stored_data(std::string_view key, std::string_view value) {
  using R = Outcome<Nothing>;
  if (!is_valid_storage_key(key)) return R::failure(std::string(kWritePrefix) + kBadKeyText);
  std::string error;
  const auto file = storage_file_path(key, error);
  if (!file) return R::failure(kWritePrefix + error);
  // The temporary name never ends in ".json", so it cannot be any key's stored file.
  std::string tmp = file->substr(0, file->rfind('/') + 1) + std::string(kTempPrefix) + "XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);  // exclusive create, mode 0600
  if (fd < 0) return R::failure(kWritePrefix + os_error_text(errno));
  const auto fail = [&](int err) {
    close(fd);
    unlink(tmp.c_str());
    return R::failure(kWritePrefix + os_error_text(err));
  };
  std::string_view rest = value;
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) {
      close(fd);
      unlink(tmp.c_str());
      return R::failure(std::string(kWritePrefix) + kWriteZeroText);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    unlink(tmp.c_str());
    return R::failure(kWritePrefix + os_error_text(err));
  }
  if (rename(tmp.c_str(), file->c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return R::failure(kWritePrefix + os_error_text(err));
  }
  return Nothing{};
}

Outcome<Nothing> remove_stored_data(std::string_view key) {
  using R = Outcome<Nothing>;
  if (!is_valid_storage_key(key)) return R::failure(std::string(kRemovePrefix) + kBadKeyText);
  std::string error;
  const auto file = storage_file_path(key, error);
  if (!file) return R::failure(kRemovePrefix + error);
  if (!exists(*file)) return Nothing{};
  if (unlink(file->c_str()) != 0) return R::failure(kRemovePrefix + os_error_text(errno));
  return Nothing{};
}

}  // namespace kvx
