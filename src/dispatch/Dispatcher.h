#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/reply/ErrorPages.h"
#include "dispatch/request/PathMapping.h"
#include "dispatch/ReplyCompletion.h"
#include "dispatch/ServerSettings.h"
#include "dispatch/SessionStep.h"
#include "sessionstore/SessionStore.h"
#include "web/Application.h"
#include "web/Handlers.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::metrics {
class TServerMetrics;
}

namespace vintrel::dispatch {

class TReplyCache;

// What requests without a handler count as in the metrics, beside the route
// table's documents: one name per kind of request.
std::vector<std::string> MetricsDocumentsOfKinds();

// The core of the server: takes a parsed request and gives back its completed
// reply. It decides the request's whole way (path checks, the favicon,
// framework addresses, static files, then the session step with the route
// table and the handler) and is the one catch boundary: any error of a
// request, its reply's completion included, becomes its error reply here.
// Thread safety: Dispatch may be called on many threads at once. It never
// waits for a session's lock: a request whose session is busy is queued on
// the session and continued through `post` once the lock is handed over. The
// sink is called exactly once per request, on whichever thread finishes it,
// or not at all when not even an error reply can be made (out of memory:
// the connection then closes). When `post` or `postCostly` refuses (the
// server stops), the request is answered at once with 503 "The server is
// stopping." and its session's lock passes on. A handler's costly step
// (THttpReply::CostlyStep) runs through `postCostly`, the session locked and
// bound until it ends.
class TDispatcher {
 public:
  using TReplySink = std::function<void(web::THttpReply)>;
  using TNewSessionHook = std::function<void(web::TIWApplication&)>;
  // Runs a task on another thread; false when it no longer takes work.
  using TPost = std::function<bool(std::function<void()>)>;
  // Completes a reply before it is sent (CompleteReply; replaced by tests).
  using TCompleteReply =
      std::function<void(const web::THttpRequest&, web::THttpReply&, const TServerSettings&, const TCookieAction&)>;
  // Takes an error's line (without "Error: "), from any thread.
  using TLog = std::function<void(const std::string&)>;

  // logError gets one line for every request answered 500 because of an
  // error (its path and message; not "database is locked", the normal
  // answer of a busy database); the caller limits their rate.
  TDispatcher(const TServerSettings& settings, const web::THandlers& handlers, sessionstore::TSessionStore& sessions,
              TPost post, TPost postCostly, const TErrorPages& errorPages, TNewSessionHook onNewSession,
              TCompleteReply completeReply = CompleteReply, TLog logError = {});

  // The one entry for a parsed request; the sink gets its completed reply.
  void Dispatch(web::THttpRequest request, TReplySink sink);

  // Where requests are counted (none by default); set before the first
  // request. /$/metrics answers only when it is set.
  void SetMetrics(metrics::TServerMetrics* metrics) { metrics_ = metrics; }
  // Where a read's reply with a ticket (THttpReply::KeepTicket) is kept,
  // compressed, before its cookie (none by default); set before the first
  // request.
  void SetReplyCache(TReplyCache* replyCache) { replyCache_ = replyCache; }

  // A completed reply for a request that could not be parsed or broke a
  // limit before it was whole.
  web::THttpReply RefusalReply(int status, std::string_view message) const;

 private:
  struct TRequestContext;
  using TContextPtr = std::shared_ptr<TRequestContext>;

  // The three ways into a request; each runs its work inside the catch
  // boundary and ends in Finish.
  // A new request: its kind, then the answer without a session or the
  // session step's decision and the answer in the session.
  void Start(const TContextPtr& context);
  // A queued request whose session's lock it now holds (on a worker).
  void ResumeQueued(const TContextPtr& context, std::shared_ptr<web::TIWApplication> session);
  // A handler's costly step, the session still locked (on the costly pool).
  void RunCostlyStep(const TContextPtr& context, const TSessionDecision& decision,
                     const std::function<void(web::THttpReply&)>& costly);
  // Hands a costly step on, or leaves the session, completes the reply and
  // gives it to the sink.
  void Finish(const TContextPtr& context, const TSessionDecision& decision);
  // The catch boundary of the three ways in: runs `work`, and any exception
  // it throws becomes the request's error reply.
  template <typename TWork>
  void Guard(TRequestContext& context, TWork&& work) const noexcept;

  // Called on the thread that hands the lock over: continues on a worker,
  // or answers 503 at once when the pool no longer takes work.
  void ContinueQueued(const TContextPtr& context, std::shared_ptr<web::TIWApplication> session);
  bool PostCostlyStep(const TContextPtr& context, const TSessionDecision& decision);
  // Makes the reply the error reply for `error`.
  void Fail(TRequestContext& context, std::exception_ptr error) const noexcept;
  // Logs an error that the client sees as 500.
  void LogServerError(const web::THttpRequest& request, const std::exception_ptr& error) const noexcept;
  // Completes the reply; when completion fails, the reply becomes the error
  // page. False when there is nothing to send.
  bool Complete(TRequestContext& context, const TCookieAction& cookie) const noexcept;
  // Splits the target, decodes and checks the path, and decides the kind.
  void ReadTarget(TRequestContext& context) const;
  // Answers the kinds that need no session; false for the others.
  bool AnswerWithoutSession(TRequestContext& context);
  // Reads the cookie and asks the session step.
  TSessionDecision EnterSession(const TContextPtr& context);
  void Respond(TRequestContext& context, const TSessionDecision& decision);
  void ServeInSession(TRequestContext& context, web::TIWApplication& session);
  void AnswerWithPage(TRequestContext& context);
  void AnswerNotFound(TRequestContext& context) const;
  const std::filesystem::path& WebRootFile(TRequestContext& context) const;
  // The exposition to a listed client, else the unknown address's 404.
  void AnswerMetrics(TRequestContext& context) const;
  void CountRequest(const TRequestContext& context) const noexcept;
  // Compresses a reply with a ticket and keeps it.
  void KeepReply(TRequestContext& context) const;

  web::THttpReply ErrorReply(std::exception_ptr error) const;
  web::THttpReply StatusReply(int status, std::string_view message) const;

  const TServerSettings& settings_;
  const web::THandlers& handlers_;
  TPost post_;
  TPost postCostly_;
  const TErrorPages& errorPages_;
  TNewSessionHook onNewSession_;
  TCompleteReply completeReply_;
  TLog logError_;
  std::filesystem::path webRoot_;
  TWebRoot mappedWebRoot_;  // webRoot_ prepared once for the requests' paths
  TSessionStep sessionStep_;
  metrics::TServerMetrics* metrics_ = nullptr;
  TReplyCache* replyCache_ = nullptr;
};

}  // namespace vintrel::dispatch
