#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/QueryFields.h"

namespace vintrel::web {

// One parsed HTTP request as the dispatcher and the handlers see it.
// Handlers read QueryFields only; the rest is for the framework.
class THttpRequest {
 public:
  std::string Method;                                        // as sent
  std::string Target;                                        // request target, undecoded
  std::string Path;                                          // decoded, normalised path
  std::vector<std::pair<std::string, std::string>> Headers;  // in arrival order
  std::string Body;
  std::string RemoteAddress;  // the TCP peer (a proxy, when there is one)

  // The client's address: the peer, or the client a trusted proxy names
  // (set once by the dispatcher). Per-client limits key on it.
  const std::string& ClientAddress() const { return clientAddress_.empty() ? RemoteAddress : clientAddress_; }
  void SetClientAddress(std::string address) { clientAddress_ = std::move(address); }

  // First header of that name (ASCII case-insensitive), or "".
  std::string Header(std::string_view name) const;

  TQueryFields& QueryFields() { return queryFields_; }
  const TQueryFields& QueryFields() const { return queryFields_; }

 private:
  TQueryFields queryFields_;
  std::string clientAddress_;
};

}  // namespace vintrel::web
