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
  ASSERT_GE(page_engine_settings().size(), 2u);
  for (const auto& s : page_engine_settings()) unsetenv(std::string(s.variable).c_str());
  // The user chose a value for the first one: it stays, and it is the user's to pass on.
  const std::string users(page_engine_settings()[0].variable);
  setenv(users.c_str(), "users-own", 1);

  set_page_engine_environment();
  set_page_engine_environment();  // again: nothing changes, nothing is listed twice

  EXPECT_STREQ(std::getenv(users.c_str()), "users-own");
  std::vector<std::string> expected;
  for (const auto& s : page_engine_settings().subspan(1)) {
    const std::string name(s.variable);
    const char* value = std::getenv(name.c_str());
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(std::string(value), s.value) << name;
    expected.push_back(name);
  }
  EXPECT_EQ(std::vector<std::string>(engine_variables_set().begin(), engine_variables_set().end()), expected);

  // What children get: everything but the variables set here.
  std::vector<std::string> entries = {"PATH=/usr/bin", users + "=users-own", "JSC_somethingElse=1",
                                      "NOT_" + expected[0] + "=x", expected[0] + "-LOOKALIKE=y"};
  for (const auto& name : expected) entries.push_back(name + "=" + std::getenv(name.c_str()));
  entries.push_back(expected[0]);  // an entry without '='
  std::vector<char*> env;
  for (auto& e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  EXPECT_EQ(environment_without_engine_settings(env.data()),
            (std::vector<std::string>{"PATH=/usr/bin", users + "=users-own", "JSC_somethingElse=1",
                                      "NOT_" + expected[0] + "=x", expected[0] + "-LOOKALIKE=y"}));
}

}  // namespace
