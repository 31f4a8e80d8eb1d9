#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "dispatch/request/TrustedProxies.h"
#include "web/Limits.h"

namespace vintrel::dispatch {

// The default budget of the replies kept while the database is unchanged.
inline constexpr std::size_t kDefaultReplyCacheBytes = std::size_t{64} << 20;

// The settings of one server instance. Written before the server starts and
// read without locks afterwards.
struct TServerSettings {
  std::string AppName = "Vintrel";  // cookie "IW_" + AppName; error page title
  std::string BindAddress = "0.0.0.0";
  unsigned short Port = 8888;       // 0: an ephemeral port (tests)
  int SessionTimeout = 10;          // minutes
  bool CompressionEnabled = true;
  std::size_t CompressionMinimumSize = web::kMinimumCompressedBodyBytes;
  // Kept as the framework's settings with their only built values; nothing
  // reads them: every reply closes its connection, and an expired or unknown
  // id gets the error reply, never a new session.
  bool HttpKeepAlive = false;
  bool RestartExpiredSession = false;
  std::string ContentPath;          // the web root, ending in "/"
  std::string TemplateDir;          // replacements of the error pages
  // Network I/O and the requests whose session is free, handler and SQLite
  // included; a blocking handler holds one of them while the rest serve.
  int IoThreads = 4;
  int WorkerThreads = 2;            // requests continued after waiting for their session
  int CostlyStepThreads = web::kMaxConcurrentCostlySteps;  // handlers' costly steps (THttpReply::CostlyStep)
  // Time a client has to send its whole request (tests shorten it).
  std::chrono::milliseconds RequestReadTimeout = web::kRequestReadTimeout;
  // Time a client has to take its reply, and the budget of reply bodies held
  // for clients (tests shorten both).
  std::chrono::milliseconds ReplyWriteTimeout = web::kReplyWriteTimeout;
  std::size_t HeldReplyBudgetBytes = web::kMaxHeldReplyBytes;
  std::size_t MaxLiveSessions = web::kMaxLiveSessions;
  // Bytes of read replies kept while the database file is unchanged
  // (TReplyCache); 0 keeps none. The program reads --reply-cache-bytes.
  std::size_t ReplyCacheBytes = kDefaultReplyCacheBytes;
  // Peers whose X-Forwarded-For names the client (the sign-in brake keys
  // on the client); the program reads VINTREL_TRUSTED_PROXIES.
  TTrustedProxies TrustedProxies = ParseTrustedProxies(kDefaultTrustedProxies);
  // Clients (after the trusted proxies' word) that may read /$/metrics, in
  // the same list form; others get the unknown address's 404. The program
  // reads VINTREL_METRICS_CLIENTS.
  TTrustedProxies MetricsClients = ParseTrustedProxies(kDefaultMetricsClients);

  std::string SessionCookieName() const { return "IW_" + AppName; }
};

// The program's settings: the defaults above with the web root and the
// template folder beside the executable.
TServerSettings DefaultServerSettings();

}  // namespace vintrel::dispatch
