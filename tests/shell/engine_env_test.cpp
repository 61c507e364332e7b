#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/core/engine_env.h"

namespace {

using kvx::shell::engine_variables_set;
using kvx::shell::environment_without_engine_settings;
using kvx::shell::page_engine_settings;
using kvx::shell::set_page_engine_environment;

// One test: the settings live in the process's environment, which every case would share.
TEST(PageEngineEnvironment, SetsWhatIsUnsetKeepsTheUsersAndHidesOnlyItsOwnFromChildren) {
  ASSERT_FALSE(page_engine_settings().empty());
  auto each = [](auto f) {
    for (const auto& s : page_engine_settings()) f(std::string(s.variable), std::string(s.value));
  };
  // The user chose values: they stay, and they are the user's to pass on.
  each([](const std::string& name, const std::string&) { setenv(name.c_str(), "users-own", 1); });
  set_page_engine_environment();
  each([](const std::string& name, const std::string&) { EXPECT_STREQ(std::getenv(name.c_str()), "users-own") << name; });
  EXPECT_TRUE(engine_variables_set().empty());
  {
    std::vector<std::string> entries = {"PATH=/usr/bin"};
    each([&](const std::string& name, const std::string&) { entries.push_back(name + "=users-own"); });
    std::vector<char*> env;
    for (auto& e : entries) env.push_back(e.data());
    env.push_back(nullptr);
    EXPECT_EQ(environment_without_engine_settings(env.data()), entries);
  }

  // Without the user's values, ours are set.
  each([](const std::string& name, const std::string&) { unsetenv(name.c_str()); });
  set_page_engine_environment();
  set_page_engine_environment();  // again: nothing changes, nothing is listed twice
  std::vector<std::string> expected;
  each([&](const std::string& name, const std::string& value) {
    const char* set = std::getenv(name.c_str());
    ASSERT_NE(set, nullptr) << name;
    EXPECT_EQ(std::string(set), value) << name;
    expected.push_back(name);
  });
  EXPECT_EQ(std::vector<std::string>(engine_variables_set().begin(), engine_variables_set().end()), expected);

  // What children get: everything but the variables set here.
  std::vector<std::string> entries = {"PATH=/usr/bin", "JSC_somethingElse=1", "NOT_" + expected[0] + "=x",
                                      expected[0] + "-LOOKALIKE=y"};
  for (const auto& name : expected) entries.push_back(name + "=" + std::getenv(name.c_str()));
  entries.push_back(expected[0]);  // an entry without '='
  std::vector<char*> env;
  for (auto& e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  EXPECT_EQ(environment_without_engine_settings(env.data()),
            (std::vector<std::string>{"PATH=/usr/bin", "JSC_somethingElse=1", "NOT_" + expected[0] + "=x",
                                      expected[0] + "-LOOKALIKE=y"}));
}

}  // namespace
