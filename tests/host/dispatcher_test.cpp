// The dispatcher's contract with the page: names, argument errors, and the exact answer texts.

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "host/commands/json_text.h"
#include "test_support.h"

namespace kvx::test {
namespace {

using nlohmann::json;

// Checks how a command name plus JSON arguments becomes an answer, at three levels. The first
// tests hand a name and an argument pointer straight to invoke_handler and read the optional
// answer. The DispatcherFiles tests go through call, whose result is one string: OK and the JSON
// value, or ERR. JsonText covers the string encoder alone, and the Tool tests start the
// command-line program as its own process and compare standard output and exit status. Expected
// texts are compared byte for byte, so a changed word or member order fails here.
TEST(Dispatcher, AnswersOnlyTheThirteenExactNames) {
  // Near misses: wrong case, a plural, camel case, a trailing space and the empty name. Matching
  // must neither trim nor fold case.
  for (const char* name : {"Write_file", "write_files", "READ_DIR", "readDir", "get_stored_data ", "", "fetch"}) {
    // An empty optional means that the name is unknown, which differs from an answer whose ok is
    // false.
    EXPECT_EQ(kvx::invoke_handler({name, nullptr}), std::nullopt) << name;
  }
  // Each real name is handled even when its arguments are wrong.
  for (const char* name : {"write_file", "create_dir", "path_exists", "read_file", "read_binary_file", "read_dir",
                           "remove_dir", "remove_file", "open_folder", "get_folder_mtime", "get_stored_data",
                           "set_stored_data", "remove_stored_data"}) {
    // Each of these commands has a required key, so an empty object makes it fail on its
    // arguments.
    const json empty = json::object();
    const auto a = kvx::invoke_handler({name, &empty});
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(a.has_value()) << name;
    EXPECT_FALSE(a->ok) << name;
  }
}

struct ArgCase {
  // Becomes the last part of the test's name through the lambda below, so it must be unique in the
  // table and hold just letters, digits and underscores.
  const char* label;
  const char* command;
  const char* args;  // JSON, or nullptr for a bytes payload
  // The bare error text, without the ERR prefix and JSON quotes that the tool prints around it.
  const char* expected;
};

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentErrors, GiveTheExactText) {
  const auto& c = GetParam();
  // The parsed value lives in this scope because the handler gets just a pointer to it. For a
  // bytes row the json() here is a placeholder that is not passed on: a null pointer means a bytes
  // payload, while a JSON null would be an argument value.
  const json args = c.args ? json::parse(c.args) : json();
  const auto a = kvx::invoke_handler({c.command, c.args ? &args : nullptr});
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->text, c.expected);
}

// To add a case, add a row: the label shows up in the test name, as in
// Table/ArgumentErrors.GiveTheExactText/integer.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        // The first missing key in declared order is named.
        ArgCase{"none_names_path", "write_file", "{}", "invalid args `path` for command `write_file`: command write_file missing required key path"},
        ArgCase{"only_path_names_contents", "write_file", R"({"path":"x"})",
                "invalid args `contents` for command `write_file`: command write_file missing required key contents"},
        ArgCase{"only_contents_names_path", "write_file", R"({"contents":"x"})",
                "invalid args `path` for command `write_file`: command write_file missing required key path"},
        ArgCase{"expected_of_wrong_type", "write_file", R"({"path":"x","contents":"y","expected":5})",
                "invalid args `expected` for command `write_file`: invalid type: integer `5`, expected a string or null"},
        ArgCase{"app_handle_ignored", "set_stored_data", R"({"appHandle":"h","value":"v"})",
                "invalid args `key` for command `set_stored_data`: command set_stored_data missing required key key"},
        // Keys are case-sensitive.
        ArgCase{"keys_case_sensitive", "read_file", R"({"Path":"x"})",
                "invalid args `path` for command `read_file`: command read_file missing required key path"},
        ArgCase{"integer", "read_file", R"({"path":5})", "invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string"},
        ArgCase{"negative_integer", "read_file", R"({"path":-7})", "invalid args `path` for command `read_file`: invalid type: integer `-7`, expected a string"},
        ArgCase{"large_unsigned", "read_file", R"({"path":18446744073709551615})",
                "invalid args `path` for command `read_file`: invalid type: integer `18446744073709551615`, expected a string"},
        ArgCase{"null", "read_file", R"({"path":null})", "invalid args `path` for command `read_file`: invalid type: unit value, expected a string"},
        ArgCase{"true_value", "read_file", R"({"path":true})", "invalid args `path` for command `read_file`: invalid type: boolean `true`, expected a string"},
        ArgCase{"false_value", "read_file", R"({"path":false})", "invalid args `path` for command `read_file`: invalid type: boolean `false`, expected a string"},
        ArgCase{"float", "read_file", R"({"path":1.5})", "invalid args `path` for command `read_file`: invalid type: floating point `1.5`, expected a string"},
        ArgCase{"whole_float", "read_file", R"({"path":2.0})", "invalid args `path` for command `read_file`: invalid type: floating point `2.0`, expected a string"},
        ArgCase{"array", "read_file", R"({"path":[]})", "invalid args `path` for command `read_file`: invalid type: sequence, expected a string"},
        ArgCase{"object", "read_file", R"({"path":{"a":1}})", "invalid args `path` for command `read_file`: invalid type: map, expected a string"},
        // The second argument's type is checked only after the first passed.
        ArgCase{"first_failure_wins", "write_file", R"({"path":1,"contents":2})",
                "invalid args `path` for command `write_file`: invalid type: integer `1`, expected a string"},
        ArgCase{"second_argument_type", "set_stored_data", R"({"key":"k","value":null})",
                "invalid args `value` for command `set_stored_data`: invalid type: unit value, expected a string"},
        // A bytes payload fails the first argument (the application handle never fails).
        ArgCase{"bytes_first_key", "write_file", nullptr,
                "invalid args `path` for command `write_file`: command write_file expected a value for key path but the IPC call used a bytes payload"},
        ArgCase{"bytes_stored_data", "remove_stored_data", nullptr,
                "invalid args `key` for command `remove_stored_data`: command remove_stored_data expected a value for key key but the IPC call used a bytes payload"}),
    [](const ::testing::TestParamInfo<ArgCase>& info) { return std::string(info.param.label); });

class DispatcherFiles : public TempDirTest {};

// The path is valid and just contents is missing, so a handler that started work before checking
// all its arguments would leave the target or its .tmp file behind.
TEST_F(DispatcherFiles, ArgumentErrorTouchesNothing) {
  EXPECT_EQ(call("write_file", {{"path", p("a.txt")}}).substr(0, 3), "ERR");
  EXPECT_FALSE(exists_nofollow(p("a.txt")));
  EXPECT_FALSE(exists_nofollow(p("a.txt.tmp")));
}

// One call per kind of result: boolean, string, list, number and null for commands without a
// value.
TEST_F(DispatcherFiles, EncodesEachResultKind) {
  spit(p("f.txt"), "null");
  ASSERT_EQ(mkdir(p("empty").c_str(), 0755), 0);
  EXPECT_EQ(call("path_exists", {{"path", p("f.txt")}}), "OK true");
  EXPECT_EQ(call("path_exists", {{"path", p("nope")}}), "OK false");
  // The file holds the four characters null. The quotes in the answer keep that text apart from a
  // JSON null.
  EXPECT_EQ(call("read_file", {{"path", p("f.txt")}}), "OK \"null\"");
  EXPECT_EQ(call("read_dir", {{"path", p("empty")}}), "OK []");
  // The folder was made a moment ago, yet the answer is 0: its own modification time does not
  // count, and there is nothing inside to take one from.
  EXPECT_EQ(call("get_folder_mtime", {{"path", p("empty")}}), "OK 0");
  EXPECT_EQ(call("create_dir", {{"path", p("empty")}}), "OK null");
  // A stored text "null" is a string; nothing stored is null.
  EXPECT_EQ(call("get_stored_data", {{"key", "k"}}), "OK null");
  // The extra appHandle key is ignored whatever its type; here it is a number.
  EXPECT_EQ(call("set_stored_data", {{"key", "k"}, {"value", "null"}, {"appHandle", 1}}), "OK null");
  EXPECT_EQ(call("get_stored_data", {{"key", "k"}}), "OK \"null\"");
  EXPECT_EQ(call("remove_stored_data", {{"key", "k"}}), "OK null");
}

TEST_F(DispatcherFiles, ModificationTimeIsBareDigits) {
  ASSERT_EQ(mkdir(p("d").c_str(), 0755), 0);
  spit(p("d/f"), "");
  // The value sits on the file while the folder itself carries the present time, so the answer
  // must come from the content. The last digits, 123, show that milliseconds survive.
  set_mtime_ms(p("d/f"), 4102444800123LL);  // 2100-01-01, beyond 32 bits of seconds
  EXPECT_EQ(call("get_folder_mtime", {{"path", p("d")}}), "OK 4102444800123");
}

TEST_F(DispatcherFiles, FileEntryMembersInOrderWithEscapes) {
  ASSERT_EQ(mkdir(p("d").c_str(), 0755), 0);
  // The name holds a quote, a backslash, the control byte 1, a tab and the byte 7F, each of which
  // is written differently or left alone in the answer.
  spit(p("d/a\"b\\c\x01\t\x7f"), "");
  ASSERT_EQ(mkdir(p("d/sub é").c_str(), 0755), 0);
  const auto a = call("read_dir", {{"path", p("d/")}});
  // The folder is given with its trailing slash, and the entry paths must not gain a second one.
  const std::string folder = p("d/");
  const std::string file_entry = "{\"name\":\"a\\\"b\\\\c\\u0001\\t\x7f\",\"path\":\"" + folder +
                                 "a\\\"b\\\\c\\u0001\\t\x7f\",\"is_dir\":false}";
  const std::string dir_entry = "{\"name\":\"sub é\",\"path\":\"" + folder + "sub é\",\"is_dir\":true}";
  // The system lists a folder in no fixed order, so both orders are accepted.
  EXPECT_TRUE(a == "OK [" + file_entry + "," + dir_entry + "]" || a == "OK [" + dir_entry + "," + file_entry + "]")
      << a;
}

TEST(JsonText, EscapesOnlyWhatIsRequiredAndReplacesBrokenUtf8) {
  // Two rows traced: in E2 82 z the first two bytes begin a valid three-byte sequence, so together
  // they become one U+FFFD and z stays. In ED A0 80 the byte A0 may not follow ED, so no two bytes
  // belong together and three U+FFFD come out. The row with control characters gives its length,
  // 7, because it starts with a NUL that would otherwise end the text.
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain/slash", "\"plain/slash\""},
      {"\"\\", "\"\\\"\\\\\""},
      {std::string("\0\b\t\n\f\r\x1f", 7), "\"\\u0000\\b\\t\\n\\f\\r\\u001f\""},
      {"\x7f é € 😀 \xEF\xBB\xBF", "\"\x7f é € 😀 \xEF\xBB\xBF\""},
      // Ill-formed: lone continuation, truncated sequence before ASCII, overlong, surrogate,
      // above U+10FFFF, invalid lead bytes. Each maximal subpart becomes one U+FFFD.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xE2\x82z", "\"\xEF\xBF\xBDz\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
      {"\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [in, want] : cases) {
    const std::string got = kvx::text::json_string(in);
    EXPECT_EQ(got, want);
    // Whatever the input, the output is JSON that parses back to the repaired text.
    EXPECT_EQ(json::parse(got).get<std::string>(), kvx::text::lossy_utf8(in));
  }
  // The highest code point, U+10FFFF, is valid; the next line holds U+110000, the first value
  // beyond it.
  EXPECT_TRUE(kvx::text::is_valid_utf8("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(kvx::text::is_valid_utf8("\xF4\x90\x80\x80"));
  // An overlong form: three bytes for U+0000, which fits in one.
  EXPECT_FALSE(kvx::text::is_valid_utf8("\xE0\x80\x80"));
}

// The tool, run as a separate process.
struct ToolRun {
  // The tool's own exit code, or -1 if it could not be started or was ended by a signal.
  int status;
  std::string out;
};

// The arguments are pasted into a shell command line as they are, so callers put JSON in single
// quotes. Standard error is dropped and just the answer line is compared.
ToolRun run_tool(const std::string& args) {
  const std::string cmd = std::string(KVX_HOSTCMD_PATH) + " " + args + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  ToolRun r{-1, ""};
  if (!f) return r;
  std::array<char, 4096> buf{};
  // Reads to the end of the output before pclose, so the tool can finish writing and its exit
  // status is its own.
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) r.out.append(buf.data(), n);
  // pclose gives a wait status, not an exit code, so it has to be unpacked first.
  const int st = pclose(f);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class Tool : public TempDirTest {};

// Exit status 0 goes with an OK line, 1 with an ERR line, and 2 with a call the tool could not
// make sense of. An unknown name counts as 1: the empty answer of the dispatcher becomes a "not
// found" text.
TEST_F(Tool, PrintsOneLineAndExitStatus) {
  spit(p("x.bin"), std::string("\x00\x01\x02\x03", 4));
  const struct {
    std::string args;
    int status;
    std::string out;
  } cases[] = {
      {"read_binary_file '{\"path\":\"" + p("x.bin") + "\"}'", 0, "OK \"AAECAw==\"\n"},
      {"path_exists '{\"path\":\"" + p("none") + "\"}'", 0, "OK false\n"},
      {"Read_file '{}'", 1, "ERR \"Command Read_file not found\"\n"},
      {"read_file '{\"path\":\"" + p("none") + "\"}'", 1, "ERR \"No such file or directory (os error 2)\"\n"},
      {"read_file '{\"path\":5}'", 1,
       "ERR \"invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string\"\n"},
      {"--bytes read_file", 1,
       "ERR \"invalid args `path` for command `read_file`: command read_file expected a value for key path but the IPC call used a bytes payload\"\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  // Bad usage is neither an answer nor a command error.
  EXPECT_EQ(run_tool("read_file '{not json'").status, 2);
  // No command at all is bad usage too.
  EXPECT_EQ(run_tool("").status, 2);
}

}  // namespace
}  // namespace kvx::test
