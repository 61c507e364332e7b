// System error texts in the form the page shows: description, then the numeric code.

#include <cstring>
#include <string>

#include "host/commands/outcome.h"

namespace kvx {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r: returns the text, which may or may not live in buf; thread-safe unlike strerror.
  const char* desc = strerror_r(err, buf, sizeof buf);
  std::string text = desc ? desc : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(err) + ")";
}

}  // namespace kvx
