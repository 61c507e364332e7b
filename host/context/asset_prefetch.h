#pragma once
// The page's first files decoded ahead, on a thread of their own, while the web view's processes
// start: the page shell and the scripts and style sheets it links. Decoded when asked for, they
// held up the page on the window's thread (the main script alone takes 5-10 ms). Each is handed
// out once, to the first request for it; every later request, and every other file, is decoded
// when asked for, so nothing stays in memory after the page has loaded.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/context/app_context.h"

namespace kvx {

// The files a page shell links, in order and once each: the "/assets/..." paths of its src=""
// and href="" attributes.
std::vector<std::string> linked_assets(std::string_view html);

class AssetPrefetch {
 public:
  // Starts decoding "/index.html" and the files it links. `ctx` must outlive this object.
  explicit AssetPrefetch(const AppContext& ctx);
  ~AssetPrefetch();
  AssetPrefetch(const AssetPrefetch&) = delete;
  AssetPrefetch& operator=(const AssetPrefetch&) = delete;

  // The answer for `request_path`, as serve_asset gives it, when that file is one decoded ahead and
  // not handed out yet (waiting for it if its decoding is under way); std::nullopt otherwise.
  std::optional<ServedAsset> take(std::string_view request_path);

 private:
  void run();

  const AppContext& ctx_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  std::vector<std::string> planned_;  // table keys, in decoding order
  std::map<std::string, ServedAsset, std::less<>> ready_;
  std::set<std::string, std::less<>> taken_;
  bool links_known_ = false;  // the shell has been decoded and what it links planned
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace kvx
