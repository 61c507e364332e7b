/*
 * Answers and events are stored in order of arrival, in two separate lists, so a test can run a
 * command first and compare afterwards.
 */
#pragma once
// A reply sink that records what the page would have received.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/bridge.h"

struct RecordingSink : kvx::shell::ReplySink {
  struct Reply {
    uint64_t id;
    std::string kind;  // "json", "bytes", "error"
    // Filled for "json" and "error" only; a "bytes" reply leaves it empty and uses the field
    // below.
    std::string text;
    std::vector<uint8_t> bytes;
  };
  std::vector<Reply> replies;
  std::vector<std::pair<uint64_t, nlohmann::json>> events;

  void reply_json(uint64_t id, const std::string& t) override { replies.push_back({id, "json", t, {}}); }
  void reply_bytes(uint64_t id, std::vector<uint8_t> b) override { replies.push_back({id, "bytes", "", std::move(b)}); }
  void reply_error(uint64_t id, const std::string& t) override { replies.push_back({id, "error", t, {}}); }
  void deliver_event(uint64_t handler, const nlohmann::json& e) override { events.emplace_back(handler, e); }
};
