/*
 * Connects the program's routes and per-session data to a TServer. The constructor turns the
 * options into server events, and each event runs the controller's own handler before the optional
 * extra hook. When cluster settings are given, it first switches data to the cluster.
 */
#include "host/ServerController.h"

#include "handlers/History.h"
#include "host/ClusterData.h"
#include "handlers/Login.h"
#include "handlers/MyGridData.h"
#include "handlers/TreeData.h"
#include "session/UserSessionUnit.h"
#include "web/Application.h"

namespace vintrel::host {

TIWServerController::TIWServerController(dispatch::TServerSettings settings, TServerControllerOptions options) {
  // This runs before the TServer, its dispatcher and its reply cache are made.
  if (options.Cluster) UseClusterForData(*options.Cluster);
  TServerEvents events;
  // The brake counts failed sign-ins on the server's clock and logs to its log.
  auto brake = std::make_shared<handlers::TSignInBrake>(options.Clock, options.Log);
  events.OnConfig = [afterConfig = options.AfterConfig, brake](web::THandlers& handlers) {
    IWServerControllerBaseConfig(handlers, brake);
    if (afterConfig) afterConfig(handlers);
  };
  events.OnNewSession = [afterNewSession = options.AfterNewSession](web::TIWApplication& session) {
    IWServerControllerBaseNewSession(session);
    if (afterNewSession) afterNewSession(session);
  };
  events.Log = options.Log;
  events.LogError = options.LogError;
  // The TServer constructor runs OnConfig, so the route table is filled and locked once this
  // returns.
  server_ = std::make_unique<TServer>(std::move(settings), std::move(events), std::move(options.Clock),
                                              options.TimeoutPassInterval);
}

void TIWServerController::IWServerControllerBaseConfig(web::THandlers& handlers,
                                                      std::shared_ptr<handlers::TSignInBrake> brake) {
  // Without a brake, the login is built with its default constructor.
  auto login = brake ? std::make_unique<handlers::TLogin>(std::move(brake)) : std::make_unique<handlers::TLogin>();
  // The table takes ownership of each handler, and every one is added with an empty first
  // argument.
  handlers.Add("", handlers::TLogin::kDocument, std::move(login));
  handlers.Add("", handlers::TMyGridData::kDocument, std::make_unique<handlers::TMyGridData>());
  handlers.Add("", handlers::TTreeData::kDocument, std::make_unique<handlers::TTreeData>());
  handlers.Add("", handlers::THistoryData::kDocument, std::make_unique<handlers::THistoryData>());
}

void TIWServerController::IWServerControllerBaseNewSession(web::TIWApplication& session) {
  // SetData takes the new user session as a unique_ptr, which is given nullptr and the session
  // itself.
  session.SetData(std::unique_ptr<web::TIWUserSessionBase>(new session::TIWUserSession(nullptr, &session)));
}

}  // namespace vintrel::host
