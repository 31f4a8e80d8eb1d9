#pragma once

#include <memory>
#include <string>
#include <utility>

#include "web/UserSessionBase.h"

namespace vintrel::web {

// One browser session. Its lock, timeout and last access are managed by the
// session store; a request that holds the session may use Data freely.
// Thread safety: only the request (or the timeout thread) holding the
// session's lock touches it.
class TIWApplication {
 public:
  explicit TIWApplication(std::string sessionId) : sessionId_(std::move(sessionId)) {}

  const std::string& SessionId() const { return sessionId_; }
  int TrackId() const { return 1; }

  TIWUserSessionBase* Data() const { return data_.get(); }
  void SetData(std::unique_ptr<TIWUserSessionBase> data) { data_ = std::move(data); }
  // Frees the data module; errors while freeing are ignored.
  void FreeData() noexcept;

  int WindowWidth = 0;
  int WindowHeight = 0;

 private:
  std::string sessionId_;
  std::unique_ptr<TIWUserSessionBase> data_;
};

}  // namespace vintrel::web
