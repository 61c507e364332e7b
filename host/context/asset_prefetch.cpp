/*
 * Decodes the page shell and the files it links on a background thread, so that the first requests
 * find them ready. run() takes "/index.html" first, appends the table keys it links to planned_,
 * then works through that list, while take() waits on the condition variable and moves results out
 * of ready_. One mutex guards the plan, the results and the flags, and it is not held while a file
 * is decoded.
 */
#include "host/context/asset_prefetch.h"

#include <algorithm>

#include "host/context/asset_serving.h"
#include "host/context/asset_table.h"

namespace kvx {

std::vector<std::string> linked_assets(std::string_view html) {
  std::vector<std::string> out;
  for (const std::string_view attribute : {std::string_view(" src=\""), std::string_view(" href=\"")}) {
    // The leading space in the pattern keeps names such as data-src from matching.
    for (size_t at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
      const size_t start = at + attribute.size();
      const size_t end = html.find('"', start);
      if (end == std::string_view::npos) break;
      const std::string_view value = html.substr(start, end - start);
      if (value.starts_with("/assets/")) out.emplace_back(value);
    }
  }
  // In the order the page names them (scripts and sheets were searched for one after the other).
  std::sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) { return html.find(a) < html.find(b); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// The table key a request path is answered from (the first candidate the table holds).
std::optional<std::string> served_key(const AppContext& ctx, std::string_view request_path) {
  if (!ctx.assets) return std::nullopt;
  for (std::string& key : asset_key_candidates(request_path))
    if (ctx.assets->find(key)) return std::move(key);
  return std::nullopt;
}

}  // namespace

AssetPrefetch::AssetPrefetch(const AppContext& ctx) : ctx_(ctx), planned_{"/index.html"} {
  thread_ = std::thread([this] { run(); });
}

AssetPrefetch::~AssetPrefetch() {
  // Returns only after run() has gone through the whole plan, since the thread uses this object's
  // members.
  if (thread_.joinable()) thread_.join();
}

void AssetPrefetch::run() {
  for (size_t i = 0;; ++i) {
    std::string key;
    {
      std::lock_guard lock(mutex_);
      if (i >= planned_.size()) break;
      key = planned_[i];
    }
    std::optional<ServedAsset> served;
    try {
      served = serve_asset(ctx_, key);
    } catch (...) {
      // Left to the request, which reports it.
    }
    std::lock_guard lock(mutex_);
    // serve_asset can fall back to another file; such an answer is not kept under this key.
    if (served && served->key == key) {
      if (i == 0) {
        for (std::string& linked : linked_assets(served->body))
          if (ctx_.assets->find(linked) && std::find(planned_.begin(), planned_.end(), linked) == planned_.end())
            planned_.push_back(std::move(linked));
      }
      ready_.emplace(key, std::move(*served));
    }
    // Set in the same locked section that extends planned_, so a waiter cannot see the flag with a
    // partial plan.
    links_known_ = true;
    decoded_.notify_all();
  }
  std::lock_guard lock(mutex_);
  links_known_ = finished_ = true;
  decoded_.notify_all();
}

std::optional<ServedAsset> AssetPrefetch::take(std::string_view request_path) {
  const auto key = served_key(ctx_, request_path);
  if (!key) return std::nullopt;
  std::unique_lock lock(mutex_);
  decoded_.wait(lock, [&] { return links_known_; });
  if (std::find(planned_.begin(), planned_.end(), *key) == planned_.end() || taken_.contains(*key)) return std::nullopt;
  // A planned file whose decoding failed does not reach ready_; finished_ ends the wait for it and
  // the lookup below gives nullopt.
  decoded_.wait(lock, [&] { return finished_ || ready_.contains(*key); });
  const auto it = ready_.find(*key);
  if (it == ready_.end()) return std::nullopt;
  ServedAsset out = std::move(it->second);
  ready_.erase(it);
  taken_.insert(*key);  // a later request for it is decoded again
  return out;
}

}  // namespace kvx
