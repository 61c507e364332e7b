#pragma once
// Helpers for writing generated C++ source.

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvxgen {

// A C++ string literal for any bytes; octal escapes cannot swallow the characters that follow.
inline std::string cpp_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                             static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
      out.append(digits, 4);
    }
  }
  out.push_back('"');
  return out;
}

// std::string_view{"...", n}: keeps embedded NUL bytes.
inline std::string cpp_view(std::string_view s) {
  return "std::string_view{" + cpp_literal(s) + ", " + std::to_string(s.size()) + "}";
}

inline void write_file(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kvxgen
