#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "http/TestServer.h"
#include "http/TestHandlers.h"

namespace vintrel::testing {

// The test server with the program's routes plus "Echo.php", "Sized.php",
// "Fail.php" and "Gate.php" (see TestHandlers.h).
struct TEngineServer {
  explicit TEngineServer(TTestServerOptions options = {}) : server(WithTestRoutes(std::move(options))) {}

  TTestServerOptions WithTestRoutes(TTestServerOptions options) {
    auto previous = options.ExtraConfig;
    options.ExtraConfig = [this, previous](web::THandlers& handlers) {
      if (previous) previous(handlers);
      handlers.Add("", "Echo.php", std::make_unique<TEchoHandler>(echoRuns));
      handlers.Add("", "Sized.php", std::make_unique<TSizedHandler>());
      handlers.Add("", "Fail.php", std::make_unique<TFailingHandler>());
      gate = static_cast<TGateHandler*>(handlers.Add("", "Gate.php", std::make_unique<TGateHandler>()));
    };
    return options;
  }

  // A browser that has gone through the start exchange.
  THttpTestClient StartedBrowser() {
    THttpTestClient browser = server.Client();
    browser.StartSession();
    return browser;
  }

  std::atomic<int> echoRuns{0};
  TGateHandler* gate = nullptr;
  TTestServer server;
};

}  // namespace vintrel::testing
