#pragma once

namespace vintrel::web {

class TIWApplication;

// Base of the program's per-session data module. The framework owns one per
// session (TIWApplication::Data) and frees it when the session ends.
class TIWUserSessionBase {
 public:
  explicit TIWUserSessionBase(TIWApplication* session) : session_(session) {}
  virtual ~TIWUserSessionBase() = default;
  TIWUserSessionBase(const TIWUserSessionBase&) = delete;
  TIWUserSessionBase& operator=(const TIWUserSessionBase&) = delete;

  TIWApplication* WebApplication() const { return session_; }

 private:
  TIWApplication* session_;
};

}  // namespace vintrel::web
