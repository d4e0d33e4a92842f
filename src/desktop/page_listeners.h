#pragma once
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace norvu {

// Which window's page listens to which native event right now. The page bridge reports each event's
// first listener and its last going away; a page that (re)loads listens to nothing until it says so.
class PageListeners {
 public:
  void listen(std::string_view window, std::string_view event);
  void unlisten(std::string_view window, std::string_view event);
  void page_reset(std::string_view window);
  bool listening(std::string_view window, std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<std::string, std::string>, std::less<>> pairs_;
};

}  // namespace norvu
