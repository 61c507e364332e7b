#pragma once
// Shared helpers for the host command tests: a private temporary folder per test and small
// file-system shorthands.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ftw.h>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/commands/file_commands.h"
#include "host/invoke_handler.h"

namespace kvx::test {

inline std::string slurp(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

inline void spit(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline bool exists_nofollow(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Sets a file's (or a link's own) modification time in milliseconds since 1970 (may be negative).
inline void set_mtime_ms(const std::string& path, long long ms) {
  timespec ts[2];
  long long sec = ms / 1000, rem = ms % 1000;
  if (rem < 0) {
    rem += 1000;
    --sec;
  }
  ts[0].tv_sec = sec;
  ts[0].tv_nsec = rem * 1000000;
  ts[1] = ts[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A fresh folder removed after the test; the stored-data folder is pointed inside it.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvx-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    saved_xdg_ = getenv("XDG_DATA_HOME") ? std::optional<std::string>(getenv("XDG_DATA_HOME")) : std::nullopt;
    saved_home_ = getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;
    setenv("XDG_DATA_HOME", (dir_ + "/xdg").c_str(), 1);
  }
  void TearDown() override {
    restore("XDG_DATA_HOME", saved_xdg_);
    restore("HOME", saved_home_);
    nftw(dir_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 64,
         FTW_DEPTH | FTW_PHYS);
    // Trees deeper than PATH_MAX defeat nftw; the descriptor-relative removal copes.
    if (exists_nofollow(dir_)) kvx::remove_dir(dir_);
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::string p(const std::string& rel) const { return dir_ + "/" + rel; }
  std::string storage() const { return dir_ + "/xdg/com.pelmora.dev/storage"; }

  std::string dir_;
  std::optional<std::string> saved_xdg_, saved_home_;
};

// Runs one call through the dispatcher; "OK <json>" or "ERR <text>" or "NOT HANDLED".
inline std::string call(const std::string& name, const nlohmann::json& args) {
  const auto a = kvx::invoke_handler({name, &args});
  if (!a) return "NOT HANDLED";
  return (a->ok ? "OK " : "ERR ") + a->text;
}

}  // namespace kvx::test
