#pragma once
// Text helpers for the command answers: UTF-8 checking, lossy conversion and the JSON string form.
// The answers are written by hand rather than through the JSON library because its serializer
// reorders object members and throws on invalid UTF-8; an answer must never fail to encode.

#include <string>
#include <string_view>

namespace kvx::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence (maximal subpart) replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends `bytes` as a JSON string: quotation mark, backslash and U+0000..U+001F escaped, every
// other character written as itself; ill-formed UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view bytes);
std::string json_string(std::string_view bytes);

}  // namespace kvx::text
