#include "handlers/Login.h"

#include <stdexcept>
#include <string>

#include "password/PasswordHash.h"
#include "session/UserSessionUnit.h"
#include "web/CrossSiteGuard.h"
#include "web/Errors.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::handlers {

namespace {

// Refuses a stored hash whose check would cost more than a sign-in may.
void CheckAffordable(const password::TArgon2idParams& params) {
  if (params.memoryKiB > kMaxPasswordHashMemoryKiB || params.passes > kMaxPasswordHashPasses) {
    throw std::runtime_error(
        "The stored password hash asks for more memory or passes than the server allows (at most " +
        std::to_string(kMaxPasswordHashMemoryKiB / 1024) + " MiB and " + std::to_string(kMaxPasswordHashPasses) +
        " passes); set the password again.");
  }
}

}  // namespace

TLogin::TLogin() : TLogin(std::make_shared<TSignInBrake>(web::SystemClock(), nullptr)) {}

TLogin::TLogin(std::shared_ptr<TSignInBrake> brake) : brake_(std::move(brake)) { FileMustExist = false; }

void TLogin::CheckNotBraked(const std::string& userName, const std::string& address) const {
  const std::chrono::seconds wait = brake_->WaitLeft(userName, address);
  if (wait.count() <= 0) return;
  Counters().CountSignIn(web::TSignInOutcome::Braked);
  const auto minutes = (wait.count() + 59) / 60;
  throw web::EHttpStatusError(429,
                              "Too many failed sign-ins for this user; try again in " + std::to_string(minutes) +
                                  (minutes == 1 ? " minute." : " minutes."),
                              wait);
}

bool TLogin::Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string&, web::TIWApplication&,
                     web::TStrings&) {
  reply.ContentType = "text/html; charset=UTF-8";
  const auto& fields = request.QueryFields();
  const std::string userName = fields.Values("username");
  const std::string password = fields.Values("passw");
  const std::string ifLogin = fields.Values("iflogin");
  // A bare status question checks no credentials, so the brake leaves it alone.
  const bool signsIn = !userName.empty() || !password.empty();
  const std::string& address = request.ClientAddress();
  if (signsIn) {
    // Before the brake: a sign-in sent by another site's page is refused
    // without counting, so it cannot lock the real user out. Not a document
    // action of the change step (DocumentAction.h): no "Action" names it,
    // and it changes the session, not the data, so nothing is recorded.
    web::RefuseCrossSiteChange(request, Counters());
    CheckNotBraked(userName, address);
  }

  auto& userSession = *session::CurrentUserSession();
  std::string answer;
  if (!ifLogin.empty() && !userSession.login_user.empty()) answer = "1";

  auto& query = userSession.FDQuery1;
  query.Open("select*from Manage");
  // An empty Manage table holds no account, so nothing can match it (every
  // column would read as "" and an empty request would otherwise pass).
  const bool nameMatches =
      !query.IsEmpty() && password::SecretsEqual(userName, query.FieldByName("username").AsString());
  // The password column must exist only once the user name has matched.
  std::string stored;
  if (nameMatches) {
    stored = query.FieldByName("password").AsString();
  } else if (const auto* column = query.IsEmpty() ? nullptr : query.FindField("password"); column && signsIn) {
    stored = column->AsString();
  }
  const auto hashParams = password::ParseArgon2idHash(stored);
  if (!hashParams) {
    Answer(reply, std::move(answer), nameMatches && password::SecretsEqual(password, stored), userName, address,
           signsIn);
    return true;
  }
  CheckAffordable(*hashParams);
  // A wrong user name pays for the same check as a wrong password, so the
  // answer's time does not tell whether the name was right.
  reply.CostlyStep = [this, answer = std::move(answer), userName, password, stored = std::move(stored), address,
                      signsIn, nameMatches](web::THttpReply& laterReply) {
    // Other checks of the pair may have failed while this one waited its turn.
    if (signsIn) CheckNotBraked(userName, address);
    const bool verified = password::VerifyPasswordHash(password, stored);
    Answer(laterReply, answer, nameMatches && verified, userName, address, signsIn);
  };
  return true;
}

void TLogin::Answer(web::THttpReply& reply, std::string answer, bool matches, const std::string& userName,
                    const std::string& address, bool signsIn) const {
  if (signsIn) {
    if (matches) {
      brake_->RecordSuccess(userName, address);
    } else {
      brake_->RecordFailure(userName, address);
    }
    Counters().CountSignIn(matches ? web::TSignInOutcome::Ok : web::TSignInOutcome::Wrong);
  }
  if (matches) {
    answer += "1";
    session::CurrentUserSession()->login_user = userName;
  } else {
    answer += "0";
  }
  reply.WriteString(answer);
}

}  // namespace vintrel::handlers
