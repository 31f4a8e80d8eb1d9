#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/Application.h"
#include "web/ErrorPages.h"
#include "web/Handlers.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/ReplyCompletion.h"
#include "web/ServerSettings.h"
#include "web/SessionStore.h"
#include "web/WorkerPool.h"

namespace vintrel::web {

// The one place that decides a request's way: path checks, the favicon,
// framework addresses, static files, then the session step with the route
// table, the session lock and the handler. It is also the one catch
// boundary: every error becomes the error reply here.
// Thread safety: Dispatch is called on I/O threads, many at once; it never
// waits for a session lock. A request whose session is busy is queued on the
// session and continued later on a worker; the sink is called exactly once
// per request, on whichever thread finishes it (or not at all when the
// server stops first). A handler's costly step (THttpReply::CostlyStep)
// runs on the costly pool, the session locked until it ends.
class TDispatcher {
 public:
  using TReplySink = std::function<void(THttpReply)>;
  using TNewSessionHook = std::function<void(TIWApplication&)>;

  TDispatcher(const TServerSettings& settings, const THandlers& handlers, TSessionStore& sessions,
              TWorkerPool& pool, TWorkerPool& costlyPool, const TErrorPages& errorPages,
              TNewSessionHook onNewSession);

  // The whole way of a request; the sink gets its completed reply.
  void Dispatch(THttpRequest request, TReplySink sink);

  // The steps before the session step (path checks, favicon, "/$/ping",
  // static files): they never wait for a session or the database. Returns
  // the completed reply, or nullopt when the request goes on to the session
  // step (DispatchSessionStep). Errors become the error reply here.
  std::optional<THttpReply> AnswerWithoutSession(THttpRequest& request);

  // The session step of a request that AnswerWithoutSession passed on.
  void DispatchSessionStep(THttpRequest request, TReplySink sink);

  // A completed reply for a request refused before dispatch (limits).
  THttpReply RefusalReply(int status, std::string_view message) const;

 private:
  struct TRequestContext;
  using TContextPtr = std::shared_ptr<TRequestContext>;
  using TSessionPtr = std::shared_ptr<TIWApplication>;
  using TInSession = void (TDispatcher::*)(const TContextPtr&, const TSessionPtr&);

  bool AnswerDirectly(THttpRequest& request, THttpReply& reply);
  void SessionStep(const TContextPtr& context);
  void StartNewSession(const TContextPtr& context);
  void RestartInSession(const TContextPtr& context, const TSessionPtr& session);
  void RunInSession(const TContextPtr& context, const TSessionPtr& session);
  void ServeInSession(TRequestContext& context, TIWApplication& session);
  void RunCostlyStep(const TContextPtr& context, const TSessionPtr& session);
  void EndInSession(const TContextPtr& context, const TSessionPtr& session, TCookieAction cookie);
  void ServePageFile(TRequestContext& context);
  void AnswerRestart(const TContextPtr& context);
  void AnswerMissingSession(const TContextPtr& context);

  // Takes the session's lock and continues with `next`, now or (when the
  // session is busy) on a worker once the lock is handed over.
  void LockThen(const TContextPtr& context, const TSessionPtr& session, TInSession next);
  static void Release(TIWApplication& session);

  THttpReply ErrorReply(std::exception_ptr error) const;
  THttpReply PageReply(int status, std::string body) const;
  void Finish(TRequestContext& context, const TCookieAction& cookie) const;

  const TServerSettings& settings_;
  const THandlers& handlers_;
  TSessionStore& sessions_;
  TWorkerPool& pool_;
  TWorkerPool& costlyPool_;
  const TErrorPages& errorPages_;
  TNewSessionHook onNewSession_;
  std::filesystem::path webRoot_;
};

}  // namespace vintrel::web
