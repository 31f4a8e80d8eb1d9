/*
 * Keeps the route table as a vector of lower-cased keys with owned handlers: Add checks and
 * inserts or replaces entries during configuration, the Set methods hand shared services to every
 * handler, and Find matches a request path by its whole path, then its last segment.
 */
#include "web/Handlers.h"

#include "text/TextUtil.h"

namespace vintrel::web {

using text::ToLowerAscii;

TContentBase* THandlers::Add(const std::string& path, const std::string& document,
                             std::unique_ptr<TContentBase> handler) {
  if (locked_) {
    throw EHandlersError("Handlers.Add is locked. Suggestion: Set in ServerController OnConfig event instead.");
  }
  if (path.empty() && document.empty()) throw EHandlersError("Path and Document cannot both be empty.");
  if (!path.empty()) {
    if (path.front() != '/') throw EHandlersError("Path must start with /");
    // So "/" and "/shop/" are valid paths, while "shop/" and "/shop" are refused; an empty path
    // gives a bare document key.
    if (path.size() > 1 && path.back() != '/') throw EHandlersError("Path must end with /");
  }
  const std::string registeredKey = path + document;
  // The handler keeps the key in its registered case; only the lookup key is lowered.
  handler->SetPath(registeredKey);
  std::string key = ToLowerAscii(registeredKey);
  TContentBase* added = handler.get();
  for (TEntry& entry : entries_) {
    if (entry.key == key) {
      entry.handler = std::move(handler);  // frees the old handler
      return added;
    }
  }
  entries_.push_back(TEntry{std::move(key), std::move(handler)});
  return added;
}

std::vector<std::string> THandlers::Paths() const {
  std::vector<std::string> paths;
  for (const TEntry& entry : entries_) paths.push_back(entry.handler->Path());
  return paths;
}

void THandlers::SetCounters(TApplicationCounters& counters) {
  for (TEntry& entry : entries_) entry.handler->SetCounters(counters);
}

void THandlers::SetKeptReplies(TKeptReplies& keptReplies) {
  for (TEntry& entry : entries_) entry.handler->SetKeptReplies(keptReplies);
}

TContentBase* THandlers::Find(std::string_view path) const {
  if (path == "/" || path.starts_with("/$/")) return nullptr;
  const std::string wholePath = ToLowerAscii(path);
  std::string document;
  // For "/Shop/Cart.HTML" the whole path is "/shop/cart.html" and the document is "cart.html", so
  // a key registered either way matches; a path ending in "/" has no document.
  if (!wholePath.empty() && wholePath.back() != '/') document = wholePath.substr(wholePath.rfind('/') + 1);
  for (const TEntry& entry : entries_) {
    if (entry.key == wholePath || (!document.empty() && entry.key == document)) return entry.handler.get();
  }
  return nullptr;
}

}  // namespace vintrel::web
