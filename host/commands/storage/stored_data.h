#pragma once
// The page's key-value store: one file per key, "<key>.json", in the "storage" folder of the
// per-user application data folder.

#include <optional>
#include <string>
#include <string_view>

#include "host/commands/outcome.h"

namespace kvx {

// $XDG_DATA_HOME/com.pelmora.dev when XDG_DATA_HOME is absolute, else
// $HOME/.local/share/com.pelmora.dev; nullopt when neither can be formed.
std::optional<std::string> app_data_dir();

// True when "<key>.json" is a plain file name directly inside the storage folder.
bool is_valid_storage_key(std::string_view key);

Outcome<std::optional<std::string>> get_stored_data(std::string_view key);
Outcome<Nothing> set_stored_data(std::string_view key, std::string_view value);
Outcome<Nothing> remove_stored_data(std::string_view key);

}  // namespace kvx
