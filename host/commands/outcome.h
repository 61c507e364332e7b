#pragma once
// The result of one host command: its value, or the plain error text the page receives.

#include <string>
#include <utility>
#include <variant>

namespace kvx {

// Value of the commands that answer null.
struct Nothing {};

template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  static Outcome failure(std::string text) { return Outcome(std::in_place_index<1>, std::move(text)); }

  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I>
  Outcome(std::in_place_index_t<I> tag, std::string text) : v_(tag, std::move(text)) {}
  std::variant<T, std::string> v_;
};

// The system's description of `err` followed by " (os error N)".
std::string os_error_text(int err);

// Fixed texts the host detects itself.
inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";
inline constexpr const char* kNulText = "strings passed to the system cannot contain NULs";
inline constexpr const char* kWriteZeroText = "failed to write whole buffer";
inline constexpr const char* kCreateTreeText = "failed to create whole tree";
inline constexpr const char* kNotRegularText = "not a regular file (a device, pipe or socket cannot be read)";

}  // namespace kvx
