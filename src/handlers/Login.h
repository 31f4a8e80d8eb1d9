#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "handlers/SignInBrake.h"
#include "web/ContentBase.h"

namespace vintrel::handlers {

// The most memory one stored hash may ask for per check (its m= field):
// four times libsodium's interactive limit. A hash that asks for more is an
// error of the account, not something a sign-in may cost.
inline constexpr std::uint64_t kMaxPasswordHashMemoryKiB = 256 * 1024;
// The most passes over that memory one stored hash may ask for.
inline constexpr std::uint32_t kMaxPasswordHashPasses = 16;

// "Login.php": checks "username"/"passw" against the first row of Manage and
// remembers a successful login in the session's login_user; a non-empty
// "iflogin" from a logged-in session prefixes the answer with "1". Open to
// every session (it is how a session logs in).
// A stored password that is an argon2id hash is verified against it, on the
// framework's costly-step threads (a wrong user name pays for the same check,
// so the time of the answer tells nothing); any other stored value is
// compared as text. Failed sign-ins feed the brake, which answers 429 to a
// user name and client address (THttpRequest::ClientAddress) that failed too
// often. A sign-in from another site's page or by a browser navigation is
// refused with 403 before the brake sees it (web::RefuseCrossSiteChange).
// Thread safety: keeps no per-request state (the brake locks its own); any
// request thread may call DoExecute, with its session bound to the thread.
class TLogin : public web::TContentBase {
 public:
  // The route's name.
  static constexpr char kDocument[] = "Login.php";

  // A brake with the system clock that logs nowhere.
  TLogin();
  explicit TLogin(std::shared_ptr<TSignInBrake> brake);

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
               web::TIWApplication& session, web::TStrings& params) override;

 private:
  // Refuses with 429 while the pair must wait.
  void CheckNotBraked(const std::string& userName, const std::string& address) const;
  void Answer(web::THttpReply& reply, std::string answer, bool matches, const std::string& userName,
              const std::string& address, bool signsIn) const;

  std::shared_ptr<TSignInBrake> brake_;
};

}  // namespace vintrel::handlers
