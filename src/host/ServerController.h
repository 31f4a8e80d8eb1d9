#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clusternode/ClusterSettings.h"
#include "handlers/SignInBrake.h"
#include "web/Clock.h"
#include "web/Handlers.h"
#include "dispatch/ServerSettings.h"
#include "host/Server.h"

namespace vintrel::host {

// Extra hooks for embedding the server controller elsewhere (tests): each
// runs after the controller's own event handler of the same event.
struct TServerControllerOptions {
  std::function<void(web::THandlers&)> AfterConfig;
  std::function<void(web::TIWApplication&)> AfterNewSession;
  std::function<void(const std::string&)> Log;
  std::function<void(const std::string&)> LogError;  // see TServerEvents::LogError
  web::TClock Clock = web::SystemClock();
  std::chrono::milliseconds TimeoutPassInterval = web::kSessionTimeoutPassInterval;
  // Cluster mode's settings (UseClusterForData); none in the file mode.
  std::optional<clusternode::TClusterSettings> Cluster;
};

// The program's server controller: its settings, the route table it fills
// on OnConfig and the session data it creates on OnNewSession.
// Thread safety: construct, Start, Stop and destroy on one thread; the event
// handlers are called by the server (OnNewSession on request threads).
class TIWServerController {
 public:
  explicit TIWServerController(dispatch::TServerSettings settings = dispatch::DefaultServerSettings(),
                               TServerControllerOptions options = {});

  // OnConfig: registers the three documents; the login uses the brake
  // given, or one of its own.
  static void IWServerControllerBaseConfig(web::THandlers& handlers,
                                           std::shared_ptr<handlers::TSignInBrake> brake = nullptr);
  // OnNewSession: gives the new session its TIWUserSession.
  static void IWServerControllerBaseNewSession(web::TIWApplication& session);

  TServer& Server() { return *server_; }

 private:
  std::unique_ptr<TServer> server_;
};

}  // namespace vintrel::host
