// The host's command dispatcher: name lookup, argument extraction in the commands' declared order
// with the page-visible error texts, and the exact JSON text of each answer.

#include "host/invoke_handler.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/commands/file_commands.h"
#include "host/commands/folder_mtime.h"
#include "host/commands/json_text.h"
#include "host/commands/storage/stored_data.h"

namespace kvx {
namespace {

using Args = std::vector<std::string>;

// What an optional member "expected" asks of the file: absent member, anything; null, no file; a
// string, exactly that text. Any other value is refused like a wrong argument type.
struct ExpectedArg {
  Expectation value;
  std::optional<std::string> error;
};

ExpectedArg expected_arg(const nlohmann::json& obj);

// One row of the command table. A row sets either run or run_expected, and invoke_handler passes
// as many arguments as there are keys, in that order, so the indices used in the function must
// match the list.
struct Command {
  std::string_view name;
  std::vector<std::string_view> keys;  // extraction order
  std::function<CommandAnswer(const Args&)> run;
  // Commands that also take the optional "expected" member.
  std::function<CommandAnswer(const Args&, const Expectation&)> run_expected = nullptr;
};

// The text given to ok must already be JSON, whereas err takes plain text.
CommandAnswer ok(std::string json) { return {true, std::move(json)}; }
CommandAnswer err(std::string text) { return {false, std::move(text)}; }

// A command without a result answers with the JSON text null.
CommandAnswer answer(const Outcome<Nothing>& r) { return r.ok() ? ok("null") : err(r.error()); }
CommandAnswer answer(const Outcome<std::string>& r) {
  return r.ok() ? ok(text::json_string(r.value())) : err(r.error());
}

// Writes the array by hand with a fixed member order: name, path, is_dir. An empty folder gives
// [].
std::string encode_entries(const std::vector<FileEntry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back(',');
    out += "{\"name\":";
    text::append_json_string(out, entries[i].name);
    out += ",\"path\":";
    text::append_json_string(out, entries[i].path);
    out += entries[i].is_dir ? ",\"is_dir\":true}" : ",\"is_dir\":false}";
  }
  out.push_back(']');
  return out;
}

// Infinity and NaN are handled first, so the fraction rule below sees only finite numbers.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // which fits well within the buffer. 1.5 stays 1.5, 2 becomes 2.0, and 1e+22 is left alone
  // because of its exponent.
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  // A whole number written as a float keeps a fraction, so it reads as one.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Names the kind of a wrong value for the error text, with the value itself for booleans and
// numbers. The number 5 sent as path to read_file ends as: invalid args `path` for command
// `read_file`: invalid type: integer `5`, expected a string.
std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "unit value";
    case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    // Kept apart from the signed case because values above the int64_t maximum would come out
    // negative there.
    case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "byte array";
    case T::string: return "string";
    case T::discarded: break;
  }
  return "unit value";
}

// Built once, on the first call. The names must stay unique, since the lookup stops at the first
// match.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"write_file", {"path", "contents"}, nullptr,
       [](const Args& a, const Expectation& e) { return answer(write_file(a[0], a[1], e)); }},
      {"create_dir", {"path"}, [](const Args& a) { return answer(create_dir(a[0])); }},
      {"path_exists", {"path"}, [](const Args& a) { return ok(path_exists(a[0]) ? "true" : "false"); }},
      {"read_file", {"path"}, [](const Args& a) { return answer(read_file(a[0])); }},
      {"read_binary_file", {"path"}, [](const Args& a) { return answer(read_binary_file(a[0])); }},
      {"read_dir", {"path"},
       [](const Args& a) {
         const auto r = read_dir(a[0]);
         return r.ok() ? ok(encode_entries(r.value())) : err(r.error());
       }},
      {"remove_dir", {"path"}, [](const Args& a) { return answer(remove_dir(a[0])); }},
      {"remove_file", {"path"}, nullptr, [](const Args& a, const Expectation& e) { return answer(remove_file(a[0], e)); }},
      {"open_folder", {"path"}, [](const Args& a) { return answer(open_folder(a[0])); }},
      {"get_folder_mtime", {"path"},
       [](const Args& a) {
         const auto r = get_folder_mtime(a[0]);
         return r.ok() ? ok(std::to_string(r.value())) : err(r.error());
       }},
      // The stored-data commands' application handle comes from the call itself; the page never
      // sends it and a member of that name is ignored.
      {"get_stored_data", {"key"},
       [](const Args& a) {
         const auto r = get_stored_data(a[0]);
         if (!r.ok()) return err(r.error());
         // A key with no stored value is a success with null, not an error, so the page can tell
         // it from a failed read.
         return ok(r.value() ? text::json_string(*r.value()) : "null");
       }},
      {"set_stored_data", {"key", "value"}, [](const Args& a) { return answer(set_stored_data(a[0], a[1])); }},
      {"remove_stored_data", {"key"}, [](const Args& a) { return answer(remove_stored_data(a[0])); }},
  };
  return table;
}

// Leaves the default expectation in place when the member is absent, which differs from a member
// that is null: null demands that no file exists.
ExpectedArg expected_arg(const nlohmann::json& obj) {
  ExpectedArg out;
  const auto it = obj.find("expected");
  if (it == obj.end()) return out;
  if (it->is_null()) {
    out.value.kind = Expectation::Kind::Absent;
  } else if (it->is_string()) {
    out.value.kind = Expectation::Kind::Text;
    out.value.text = it->get<std::string>();
  } else {
    out.error = "invalid type: " + describe(*it) + ", expected a string or null";
  }
  return out;
}

std::string invalid_args(std::string_view key, std::string_view command, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason;
}

}  // namespace

// Finds the command, extracts its arguments and runs it. The first bad argument in key order
// decides the error, and the command has not run at that point.
std::optional<CommandAnswer> invoke_handler(const CommandCall& call) {
  for (const auto& cmd : commands()) {
    if (cmd.name != call.name) continue;
    const std::string name(cmd.name);
    Args args;
    for (const auto key : cmd.keys) {
      const std::string k(key);
      // Tested inside the loop because the error text names the first key that could not be read.
      if (!call.args) {
        return err(invalid_args(k, name,
                                "command " + name + " expected a value for key " + k +
                                    " but the IPC call used a bytes payload"));
      }
      const nlohmann::json& obj = *call.args;
      // Arguments that are not an object are reported like a missing key.
      const auto it = obj.is_object() ? obj.find(k) : obj.end();
      if (!obj.is_object() || it == obj.end()) {
        return err(invalid_args(k, name, "command " + name + " missing required key " + k));
      }
      if (!it->is_string()) {
        return err(invalid_args(k, name, "invalid type: " + describe(*it) + ", expected a string"));
      }
      args.push_back(it->get<std::string>());
    }
    Expectation expected;
    if (cmd.run_expected) {
      // The dereference relies on the loop above: each command with run_expected has at least one
      // key, so a call with null args has already returned.
      ExpectedArg e = expected_arg(*call.args);
      if (e.error) return err(invalid_args("expected", name, *e.error));
      expected = std::move(e.value);
    }
    // Nothing may escape to the shell: an exhausted allocation (a huge file) is an answer too.
    try {
      // The bad_alloc handler has to come before the one for std::exception, its base class, or
      // its fixed text would never be used.
      return cmd.run_expected ? cmd.run_expected(args, expected) : cmd.run(args);
    } catch (const std::bad_alloc&) {
      return err("memory allocation failed");
    } catch (const std::exception& e) {
      return err(e.what());
    }
  }
  // Reached only when no name matched; a command that fails returns an error answer instead.
  return std::nullopt;
}

}  // namespace kvx
