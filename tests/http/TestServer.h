#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/ServerController.h"
#include "http/HttpTestClient.h"
#include "support/TempFolder.h"
#include "web/Handlers.h"
#include "dispatch/ServerSettings.h"

namespace vintrel::testing {

// A clock that tests move by hand; starts at the real present time.
// Thread safety: any thread.
class TManualClock {
 public:
  TManualClock();
  std::chrono::system_clock::time_point Now() const;
  void Advance(std::chrono::seconds by);
  web::TClock AsClock();

 private:
  std::atomic<std::int64_t> secondsSinceEpoch_;
};

struct TTestServerOptions {
  // Every new session's TIWUserSession uses this database file ("Database="
  // line of sqlcon's parameters) when it is not empty.
  std::filesystem::path DatabaseFile;
  // Extra routes registered after the program's three (test handlers).
  std::function<void(web::THandlers&)> ExtraConfig;
  // Settings changes before the server is made (port, web root and
  // template folder are set by the fixture).
  std::function<void(dispatch::TServerSettings&)> AdjustSettings;
  // Listen on an ephemeral port, for tests of the network itself. Without
  // it the server is reached in-process through its socket-free exchange.
  bool Listen = false;
  // Gets the server's error lines (see host::TServerEvents::LogError).
  std::function<void(const std::string&)> LogError;
};

// The program's real server controller running in-process (reached through
// its socket-free exchange, or on an ephemeral port), with a temporary web root and template folder that are removed
// afterwards, and a manual clock.
// Thread safety: construct and destroy on the test's thread.
class TTestServer {
 public:
  explicit TTestServer(TTestServerOptions options = {});
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  // The listening port (only with Listen).
  unsigned short Port() const;
  // A client through the socket when listening, else in-process.
  THttpTestClient Client() const;
  host::TServer& Server() { return controller_->Server(); }
  TManualClock& Clock() { return clock_; }

  const std::filesystem::path& WebRoot() const { return webRoot_; }
  const std::filesystem::path& TemplateDir() const { return templateDir_; }
  // Writes a file below the web root (folders are made as needed).
  void WriteWebFile(std::string_view relativePath, std::string_view content) const;

  // Moves the clock and runs one pass of the session timeout thread.
  std::size_t AdvanceAndRunTimeoutPass(std::chrono::seconds by);

 private:
  TTempFolder root_;
  std::filesystem::path webRoot_;
  std::filesystem::path templateDir_;
  TManualClock clock_;
  std::unique_ptr<host::TIWServerController> controller_;
};

}  // namespace vintrel::testing
