/*
 * Drives the dialog plugin through a real Dispatcher, with a fake backend that holds each
 * completion callback so the test decides when and how the user answers. A command enters through
 * call(), reaches the backend as a request struct, and its reply shows up in the RecordingSink
 * once the held callback is run. The remaining tests call the scripted PresetDialogs backend and
 * the download naming helpers directly, with no dispatcher between.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fake_sink.h"
#include "shell/core/dialog.h"

using namespace kvx::shell;
using nlohmann::json;

namespace {

// Holds one callback per kind of dialog, so a second request of the same kind replaces the first
// one's callback: finish one before sending the next. The request lists only grow, so an index
// there follows the order of the calls.
class FakeDialogs : public DialogBackend {
 public:
  void open(const OpenRequest& r, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    opened.push_back(r);
    open_done = std::move(done);
  }
  void save(const SaveRequest& r, std::function<void(std::optional<SaveAnswer>)> done) override {
    saved.push_back(r);
    save_done = std::move(done);
  }
  void message(const MessageRequest& r, std::function<void(bool)> done) override {
    messages.push_back(r);
    message_done = std::move(done);
  }
  std::vector<OpenRequest> opened;
  std::vector<SaveRequest> saved;
  std::vector<MessageRequest> messages;
  std::function<void(std::optional<std::vector<std::string>>)> open_done;
  std::function<void(std::optional<SaveAnswer>)> save_done;
  std::function<void(bool)> message_done;
};

// The sink and the backend are declared before the dispatcher so that they exist when it is built
// and outlive it.
struct DialogFixture : ::testing::Test {
  RecordingSink sink;
  FakeDialogs backend;
  Dispatcher d{sink, nullptr, nullptr, nullptr};
  DialogFixture() {
    d.add_plugin(make_dialog_plugin());
    // The plugin gets its backend from this environment, so it has to be added before init_plugins
    // runs. The environment is a local, but the backend it points to lives as long as the fixture.
    PluginEnv env;
    env.dialogs = &backend;
    d.init_plugins(env);
  }
  void call(std::string cmd, json args) { d.dispatch(BridgeMessage{++id, "plugin:dialog|" + cmd, args}, "main", true); }
  uint64_t id = 0;
};

TEST_F(DialogFixture, OpenPassesOptionsAndAnswersAsynchronously) {
  // The number 3 among the extensions must be dropped without failing the command, which leaves
  // just "json".
  call("open", {{"options",
                 {{"title", "Select Workspace Folder"}, {"directory", true}, {"multiple", false},
                  {"filters", json::array({{{"name", "JSON"}, {"extensions", {"json", 3}}}})}}}});
  ASSERT_EQ(backend.opened.size(), 1u);
  EXPECT_EQ(backend.opened[0].title, "Select Workspace Folder");
  EXPECT_TRUE(backend.opened[0].directory);
  EXPECT_EQ(backend.opened[0].filters[0].extensions, (std::vector<std::string>{"json"}));
  EXPECT_TRUE(sink.replies.empty()) << "answered only when the user has chosen";
  // The quotes in the path prove that the reply is escaped JSON; pasted in raw, they would make
  // the parse below fail. With "multiple" false the one path comes back as a plain string, not as
  // a list.
  backend.open_done(std::vector<std::string>{"/home/u/work \"spaced\""});
  ASSERT_EQ(sink.replies.size(), 1u);
  EXPECT_EQ(json::parse(sink.replies[0].text), "/home/u/work \"spaced\"");
}

TEST_F(DialogFixture, CancelledPickersAnswerNullAndMultipleAnswersAList) {
  call("open", {{"options", {{"multiple", true}}}});
  backend.open_done(std::vector<std::string>{"/a", "/b"});
  // Leaving out "options" altogether is still a valid request.
  call("open", json::object());
  backend.open_done(std::nullopt);
  call("save", {{"options", {{"defaultPath", "x.json"}}}});
  EXPECT_EQ(backend.saved[0].default_path, "x.json");
  backend.save_done(std::nullopt);
  ASSERT_EQ(sink.replies.size(), 3u);
  EXPECT_EQ(json::parse(sink.replies[0].text), json({"/a", "/b"}));
  EXPECT_EQ(sink.replies[1].text, "null");
  EXPECT_EQ(sink.replies[2].text, "null");
}

// Both commands end in the backend's message(); with_cancel tells the question from the plain
// notice.
TEST_F(DialogFixture, AskAnswersTheChoiceAndMessageAnswersNull) {
  call("ask", {{"message", "Discard?"}, {"title", "Unsaved"}, {"kind", "warning"}});
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_TRUE(backend.messages[0].with_cancel);
  EXPECT_EQ(backend.messages[0].kind, "warning");
  EXPECT_EQ(backend.messages[0].ok_label, "Yes");
  backend.message_done(false);
  // An unknown kind falls back to "info". The callback's true is not passed on here, since this
  // command answers null whatever the button.
  call("message", {{"message", "Done"}, {"kind", "<bogus>"}});
  EXPECT_FALSE(backend.messages[1].with_cancel);
  EXPECT_EQ(backend.messages[1].kind, "info");
  backend.message_done(true);
  EXPECT_EQ(sink.replies[0].text, "false");
  EXPECT_EQ(sink.replies[1].text, "null");
}

TEST(PresetDialogs, AnswersInOrderThenCancelsAndLogsWhatWasShown) {
  // The process id keeps parallel runs apart, and removing a leftover makes sure that the first
  // line read back below comes from this run.
  auto log = std::filesystem::temp_directory_path() / ("kvx-dialog-log-" + std::to_string(::getpid()));
  std::filesystem::remove(log);
  // Each call uses up the next entry: a string is one path, a list several, null a cancel, true a
  // yes. Five entries serve seven calls, so the last two get "no" and "null".
  PresetDialogs p(json::parse(R"(["/picked", ["/a", "/b"], null, "/saved.json", true])"), log);
  std::vector<std::string> got;
  // No event loop runs here, so comparing the collected answers right after the calls relies on
  // each callback running inside its call.
  auto record_open = [&](std::optional<std::vector<std::string>> v) {
    got.push_back(v ? json(*v).dump() : "null");
  };
  p.open(OpenRequest{"Select File"}, record_open);
  p.open(OpenRequest{}, record_open);
  p.open(OpenRequest{}, record_open);
  p.save(SaveRequest{}, [&](std::optional<SaveAnswer> a) {
    got.push_back(a ? a->path : "null");
    EXPECT_FALSE(a->overwrite_confirmed) << "a preset answer never counts as a confirmed overwrite";
  });
  p.message(MessageRequest{}, [&](bool ok) { got.push_back(ok ? "yes" : "no"); });
  p.message(MessageRequest{}, [&](bool ok) { got.push_back(ok ? "yes" : "no"); });  // list used up
  p.open(OpenRequest{}, record_open);
  EXPECT_EQ(got, (std::vector<std::string>{R"(["/picked"])", R"(["/a","/b"])", "null", "/saved.json", "yes", "no",
                                           "null"}));
  std::ifstream in(log);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(json::parse(first)["title"], "Select File");
  std::filesystem::remove(log);
}

TEST(PresetDialogs, LoadsInlineListsOrFilesAndRefusesOtherInput) {
  std::string err;
  // The space before the bracket must not make the text count as a file path.
  EXPECT_EQ(*PresetDialogs::load_answers(R"( [null, "/x"])", &err), json::parse(R"([null, "/x"])"));
  auto file = std::filesystem::temp_directory_path() / ("kvx-answers-" + std::to_string(::getpid()) + ".json");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(file) << R"([true])";
  EXPECT_EQ(*PresetDialogs::load_answers(file.string(), &err), json::parse("[true]"));
  std::filesystem::remove(file);
  EXPECT_FALSE(PresetDialogs::load_answers("[1,", &err));
  EXPECT_FALSE(PresetDialogs::load_answers("/no/such/file.json", &err));
  EXPECT_FALSE(err.empty());
}

// Both kinds of slash separate folders and only the last part is kept. Control characters, leading
// dots and trailing dots or spaces go too: "../../.bashrc" becomes ".bashrc", then "bashrc". If
// nothing is left, the name is "download".
TEST(DownloadNames, SuggestedNamesBecomeSafeBaseNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.json", "report.json"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\win.ini", "win.ini"},
      {"a\nb\tc\x7f.txt", "abc.txt"},
      {"..", "download"},
      {"", "download"},
      {"   ", "download"},
      {"name. ", "name"},
      {"résumé.pdf", "résumé.pdf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_base_name(in), out) << in;
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "é";  // 300 bytes
  auto cut = safe_base_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  // Every character here takes two bytes, so an odd length would mean that the cut at the 200-byte
  // limit split one.
  EXPECT_EQ(cut.size() % 2, 0u) << "no half of a two-byte character";
}

TEST(DownloadNames, FolderIsTheUsersDownloadFolderElseDownloadsInHome) {
  EXPECT_EQ(download_folder("/home/u/Telechargements", "/home/u"), "/home/u/Telechargements");
  EXPECT_EQ(download_folder(nullptr, "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder("", "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder("/home/u/", "/home/u"), "/home/u/Downloads") << "set to the home folder: switched off";
  EXPECT_EQ(download_folder("relative", "/home/u"), "/home/u/Downloads");
}

// The number goes before the extension and counts up from 1: "a (1).txt" is taken too, so "a.txt"
// becomes "a (2).txt". The lookup is passed in, so no real files are needed.
TEST(DownloadNames, ExistingFilesAreNeverTakenOver) {
  std::set<std::string> existing = {"/d/a.txt", "/d/a (1).txt", "/d/noext"};
  auto exists = [&](const std::filesystem::path& p) { return existing.count(p.string()) > 0; };
  EXPECT_EQ(unique_destination("/d/new.txt", exists), "/d/new.txt");
  EXPECT_EQ(unique_destination("/d/a.txt", exists), "/d/a (2).txt");
  EXPECT_EQ(unique_destination("/d/noext", exists), "/d/noext (1)");
}

}  // namespace
