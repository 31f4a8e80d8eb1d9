#include "handlers/Login.h"

#include <sodium.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "session/UserSessionUnit.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::handlers {

namespace {

// Compares two secrets without a running time that depends on where they
// differ or on the stored text's length: both are hashed to a fixed size
// first, then the hashes are compared in constant time.
bool SecretsEqual(std::string_view given, std::string_view stored) {
  if (sodium_init() < 0) throw std::runtime_error("The crypto library could not be initialised");
  unsigned char givenHash[crypto_generichash_BYTES];
  unsigned char storedHash[crypto_generichash_BYTES];
  crypto_generichash(givenHash, sizeof givenHash, reinterpret_cast<const unsigned char*>(given.data()), given.size(),
                     nullptr, 0);
  crypto_generichash(storedHash, sizeof storedHash, reinterpret_cast<const unsigned char*>(stored.data()),
                     stored.size(), nullptr, 0);
  return sodium_memcmp(givenHash, storedHash, sizeof givenHash) == 0;
}

}  // namespace

TLogin::TLogin() { FileMustExist = false; }

bool TLogin::Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string&, web::TIWApplication&,
                     web::TStrings&) {
  reply.ContentType = "text/html; charset=UTF-8";
  const auto& fields = request.QueryFields();
  const std::string userName = fields.Values("username");
  const std::string password = fields.Values("passw");
  const std::string ifLogin = fields.Values("iflogin");

  auto& userSession = *session::CurrentUserSession();
  std::string answer;
  if (!ifLogin.empty() && !userSession.login_user.empty()) answer = "1";

  auto& query = userSession.FDQuery1;
  query.Open("select*from Manage");
  // An empty Manage table holds no account, so nothing can match it (every
  // column would read as "" and an empty request would otherwise pass).
  bool matches = !query.IsEmpty() && SecretsEqual(userName, query.FieldByName("username").AsString());
  // The password column is looked up only once the user name has matched.
  matches = matches && SecretsEqual(password, query.FieldByName("password").AsString());
  if (matches) {
    answer += "1";
    userSession.login_user = userName;
  } else {
    answer += "0";
  }
  reply.WriteString(answer);
  return true;
}

}  // namespace vintrel::handlers
