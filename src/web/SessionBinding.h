#pragma once

namespace vintrel::web {

class TIWApplication;

// The session bound to the calling thread for the time of one request (or
// while the timeout thread frees a session), or nullptr.
TIWApplication* CurrentSession();

// Binds a session to the current thread for the guard's lifetime.
class TSessionBinding {
 public:
  explicit TSessionBinding(TIWApplication* session);
  ~TSessionBinding();
  TSessionBinding(const TSessionBinding&) = delete;
  TSessionBinding& operator=(const TSessionBinding&) = delete;

 private:
  TIWApplication* previous_;
};

}  // namespace vintrel::web
