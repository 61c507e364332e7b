#pragma once
// Native dialogs: the "dialog" plugin (open, save, ask, confirm, message) over a backend that shows
// the platform's dialogs asynchronously, a backend that answers from a preset list (tests), and the
// file-name rules for saving downloads.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/plugin.h"

namespace kvx::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots, e.g. "json"
};

struct OpenRequest {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::string default_path;
  std::vector<FileFilter> filters;
};

struct SaveRequest {
  std::string title;
  std::string default_path;  // a folder, a file name, or a folder and file name
  std::vector<FileFilter> filters;
};

struct SaveAnswer {
  std::string path;
  bool overwrite_confirmed = false;  // the user was asked about replacing an existing file and agreed
};

struct MessageRequest {
  std::string title;
  std::string message;
  std::string kind = "info";  // "info", "warning", "error"
  bool with_cancel = false;   // ask/confirm: two buttons
  std::string ok_label;
  std::string cancel_label;
};

// All callbacks run on the main thread, once each; a cancelled dialog answers nullopt / false.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual void open(const OpenRequest& req, std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void save(const SaveRequest& req, std::function<void(std::optional<SaveAnswer>)> done) = 0;
  virtual void message(const MessageRequest& req, std::function<void(bool ok)> done) = 0;
};

// Answers dialogs from a list of JSON values, in order: for open null (cancel), a path or a list of
// paths; for save null or a path; for ask/confirm/message true or false. When the list is used up
// every dialog is cancelled. Optionally appends one JSON line per dialog shown to `log_path`.
class PresetDialogs final : public DialogBackend {
 public:
  PresetDialogs(nlohmann::json answers, std::filesystem::path log_path = {});
  // `spec` is inline JSON (a list) or the path of a file holding one.
  static std::optional<nlohmann::json> load_answers(std::string_view spec, std::string* error);

  void open(const OpenRequest& req, std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save(const SaveRequest& req, std::function<void(std::optional<SaveAnswer>)> done) override;
  void message(const MessageRequest& req, std::function<void(bool ok)> done) override;

 private:
  nlohmann::json next(const nlohmann::json& shown);
  std::mutex mutex_;
  nlohmann::json answers_;
  size_t used_ = 0;
  std::filesystem::path log_path_;
};

std::unique_ptr<Plugin> make_dialog_plugin();

// A file name suggested by a page, reduced to a safe base name: no folders, no control characters,
// no leading dots, at most 200 bytes; "download" when nothing usable is left.
std::string safe_base_name(std::string_view suggested);

// The folder downloads are saved in without asking: the user's download folder as the XDG user
// folders name it (`xdg_download`, null when unset), unless that is the home folder itself (the XDG
// way of switching it off); otherwise "Downloads" in the home folder.
std::filesystem::path download_folder(const char* xdg_download, const std::filesystem::path& home);

// `wanted` when it does not exist, else "<stem> (1)<ext>", "<stem> (2)<ext>", ... in the same folder.
std::filesystem::path unique_destination(const std::filesystem::path& wanted,
                                         const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace kvx::shell
