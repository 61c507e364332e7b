#pragma once
// The file and folder commands the page uses on folders the user chose. Paths are used as given;
// a relative path resolves against the process's current folder.

#include <string>
#include <string_view>
#include <vector>

#include "host/commands/outcome.h"

namespace kvx {

struct FileEntry {
  std::string name;  // raw bytes as listed; the encoder replaces invalid UTF-8
  std::string path;
  bool is_dir = false;  // a real folder, never a link
};

Outcome<Nothing> write_file(std::string_view path, std::string_view contents);

// What a file must hold for a conditional write or removal to go ahead: anything, no file at all,
// or exactly `text`. The check and the change happen under an exclusive lock on the file's folder,
// so two of our processes never both pass the check and then write over each other.
struct Expectation {
  enum class Kind { Any, Absent, Text } kind = Kind::Any;
  std::string text;
};
// The failure text when the file did not hold what was expected.
inline constexpr const char* kChangedOnDiskText = "The file changed on disk";
Outcome<Nothing> write_file(std::string_view path, std::string_view contents, const Expectation& expected);
Outcome<Nothing> remove_file(std::string_view path, const Expectation& expected);
Outcome<Nothing> create_dir(std::string_view path);
bool path_exists(std::string_view path);
Outcome<std::string> read_file(std::string_view path);
Outcome<std::string> read_binary_file(std::string_view path);
Outcome<std::vector<FileEntry>> read_dir(std::string_view path);
Outcome<Nothing> remove_dir(std::string_view path);
Outcome<Nothing> remove_file(std::string_view path);
Outcome<Nothing> open_folder(std::string_view path);

// Shared with the stored-data commands.
bool has_nul(std::string_view text);
// Reads a whole regular file; 0, the errno of the failure, or kNotRegularFile.
inline constexpr int kNotRegularFile = -1;
int read_whole_file(const std::string& path, std::string& out);
// The answer text for a failure of read_whole_file.
std::string read_failure_text(int err);
// The `path` of a listing entry: the folder as given, a "/" unless it already ends with one, the name.
std::string entry_path(std::string_view folder, std::string_view name);

}  // namespace kvx
