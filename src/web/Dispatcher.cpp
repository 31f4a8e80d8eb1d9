/*
 * Turns each HTTP request into one reply handed to its sink. Requests that need no session
 * (favicon, ping, static files, unknown framework addresses) are answered at once. The rest get a
 * shared TRequestContext and find their session by cookie alone. They take its lock through
 * LockThen, either at once or by queueing a continuation that a worker runs when the lock is
 * handed over. Inside the lock RunInSession serves the request, may pass a costly step to a second
 * pool, and EndInSession then stamps the last access, hands the lock on and sends the reply
 * through Finish.
 */
#include "web/Dispatcher.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "web/ContentBase.h"
#include "web/Errors.h"
#include "web/Favicon.h"
#include "web/Limits.h"
#include "web/MimeTypes.h"
#include "web/PathMapping.h"
#include "web/QueryFieldsParser.h"
#include "web/SessionBinding.h"
#include "web/SessionCookie.h"
#include "web/StartPages.h"
#include "web/StaticFiles.h"
#include "web/TextUtil.h"

namespace vintrel::web {

namespace {

// Message for a path that MapToWebRoot will not map into the web root.
constexpr std::string_view kIllegalUrl = "URL contains illegal characters.";

// Sends the browser on to "/$/" when the web root has no index.html.
constexpr std::string_view kGoToFrameworkPage =
    "<!DOCTYPE html>\n<html><head><meta http-equiv=\"refresh\" content=\"0; url=/$/\">"
    "<script>location.replace(\"/$/\");</script></head>"
    "<body><a href=\"/$/\">Continue</a></body></html>\n";

bool IsStartCheck(std::string_view path) { return EqualsIgnoreCase(path, "/$/StartCheck"); }

// Both the bare and the slash-ended form mean restart, compared without case.
bool IsRestart(std::string_view path) {
  return EqualsIgnoreCase(path, "/$/start") || EqualsIgnoreCase(path, "/$/start/");
}

// The text after the first '?', cut at any '#'; for example "/a?x=1#top" gives "x=1", and a target
// without '?' gives empty.
std::string_view QueryOf(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  return query.substr(0, query.find('#'));
}

// A window size field: stored only when it reads as a whole number >= 0.
void StoreWholeNumber(const std::string& text, int& target) {
  // from_chars takes no blanks or '+', so empty text, "12px", a value beyond int or a negative
  // number leaves the target as it was.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!text.empty() && error == std::errc{} && end == text.data() + text.size() && value >= 0) target = value;
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::error_code ec;
  // The size is checked before opening, so a file over kMaxPageFileBytes is refused without being
  // loaded.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) throw std::runtime_error("The file could not be read.");
  if (size > kMaxPageFileBytes) throw std::runtime_error("The file is too large to be sent.");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("The file could not be read.");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Everything one request carries across threads; it is held by shared_ptr so that a queued
// continuation or a costly step keeps it alive after the receiving thread has returned.
struct TDispatcher::TRequestContext {
  THttpRequest request;
  THttpReply reply;
  TReplySink sink;
  std::string sessionId;
  TContentBase* handler = nullptr;
};

TDispatcher::TDispatcher(const TServerSettings& settings, const THandlers& handlers, TSessionStore& sessions,
                         TWorkerPool& pool, TWorkerPool& costlyPool, const TErrorPages& errorPages,
                         TNewSessionHook onNewSession)
    : settings_(settings),
      handlers_(handlers),
      sessions_(sessions),
      pool_(pool),
      costlyPool_(costlyPool),
      errorPages_(errorPages),
      onNewSession_(std::move(onNewSession)),
      webRoot_(settings.ContentPath) {}

// Sessionless answers go to the sink on this thread; everything else continues through the session
// steps, possibly on a worker.
void TDispatcher::Dispatch(THttpRequest request, TReplySink sink) {
  if (auto reply = AnswerWithoutSession(request)) {
    // With no sink the reply is dropped.
    if (sink) sink(std::move(*reply));
    return;
  }
  DispatchSessionStep(std::move(request), std::move(sink));
}

// nullopt means the request needs a session; an error thrown while answering directly still
// becomes a reply, completed without touching the cookie.
std::optional<THttpReply> TDispatcher::AnswerWithoutSession(THttpRequest& request) {
  THttpReply reply;
  try {
    if (!AnswerDirectly(request, reply)) return std::nullopt;
  } catch (...) {
    reply = ErrorReply(std::current_exception());
  }
  CompleteReply(request, reply, settings_, TCookieAction::None());
  return reply;
}

void TDispatcher::DispatchSessionStep(THttpRequest request, TReplySink sink) {
  auto context = std::make_shared<TRequestContext>();
  context->request = std::move(request);
  context->sink = std::move(sink);
  try {
    SessionStep(context);
  } catch (...) {
    // Only errors raised before a session was locked arrive here; the steps
    // that hold a session catch their own.
    context->reply = ErrorReply(std::current_exception());
    Finish(*context, TCookieAction::None());
  }
}

bool TDispatcher::AnswerDirectly(THttpRequest& request, THttpReply& reply) {
  // The path is decoded and normalised once here, and every later step reads request.Path rather
  // than the raw target.
  request.Path = NormalisePath(DecodePath(request.Target));
  const std::string& path = request.Path;
  if (HasBackslash(path)) throw std::runtime_error("Invalid characters in URL.");

  if (EqualsIgnoreCase(path, "/favicon.ico")) {
    ServeFavicon(webRoot_, request, reply);
    return true;
  }
  // Of the framework addresses only ping is answered here; the root, StartCheck and restart need
  // the session steps, and any other "/$/" path is 404.
  if (path.starts_with("/$/")) {
    if (EqualsIgnoreCase(path, "/$/ping")) {
      reply.ContentType = "text/plain; charset=UTF-8";
      reply.WriteString("Pong");
      return true;
    }
    if (path == "/$/" || IsStartCheck(path) || IsRestart(path)) return false;
    // The framework's other addresses (its own scripts and images) are not used.
    reply = PageReply(404, errorPages_.StatusPage(404, "Not found."));
    return true;
  }
  // Files with a static extension are served from the web root before any session is looked up.
  if (IsStaticFileExtension(path)) {
    const auto file = MapToWebRoot(webRoot_, path);
    if (!file) throw std::runtime_error(std::string(kIllegalUrl));
    ServeStaticFile(*file, request, reply);
    return true;
  }
  return false;
}

void TDispatcher::SessionStep(const TContextPtr& context) {
  const std::string& path = context->request.Path;
  // The session is found by its cookie alone, never by fields or address.
  context->sessionId = SessionIdFromCookie(context->request, settings_.SessionCookieName());
  const bool hasSessionId = !context->sessionId.empty();

  // StartCheck stores the window size in an existing session, so without a cookie it is an error
  // rather than a new session.
  if (IsStartCheck(path) && !hasSessionId) throw std::runtime_error("/$/StartCheck requires a session Id.");

  // A restart ends the live session named by the cookie under its lock, then sends a fresh start
  // page and removes the cookie; with no live session it only answers.
  if (IsRestart(path)) {
    if (hasSessionId) {
      if (TSessionPtr session = sessions_.Find(context->sessionId)) {
        LockThen(context, session, &TDispatcher::RestartInSession);
        return;
      }
    }
    AnswerRestart(context);
    return;
  }

  context->handler = handlers_.Find(path);
  // Without a cookie, a static-looking path that no handler serves is 404 instead of starting a
  // session; anything else starts one and gets the start page.
  if (!hasSessionId) {
    if (context->handler == nullptr && IsStaticFileExtension(path)) {
      context->reply = PageReply(404, errorPages_.StatusPage(404, "Not found."));
      Finish(*context, TCookieAction::None());
      return;
    }
    StartNewSession(context);
    return;
  }

  // A cookie naming no live session gets the timed-out or invalid-session page.
  TSessionPtr session = sessions_.Find(context->sessionId);
  if (!session) {
    AnswerMissingSession(context);
    return;
  }
  LockThen(context, session, &TDispatcher::RunInSession);
}

void TDispatcher::LockThen(const TContextPtr& context, const TSessionPtr& session, TInSession next) {
  // The continuation captures context and session by value, so both stay alive while it waits in
  // the queue.
  auto resume = [this, context, session, next] {
    // The lock has been handed to this request; continue on a worker so the
    // releasing request's thread is not held up.
    const bool posted = pool_.Post([this, context, session, next] { (this->*next)(context, session); });
    if (!posted) Release(*session);  // shutting down: pass the lock on
  };
  // Acquired runs the step on this thread; Queued leaves the request to the continuation;
  // QueueFull answers 503 because kMaxQueuedRequestsPerSession requests are already waiting.
  switch (session->LockOrQueue(resume, kMaxQueuedRequestsPerSession)) {
    case TIWApplication::TLockResult::Acquired:
      (this->*next)(context, session);
      return;
    case TIWApplication::TLockResult::Queued:
      return;
    case TIWApplication::TLockResult::QueueFull:
      context->reply = PageReply(503, errorPages_.StatusPage(503, "Too many requests for this session."));
      Finish(*context, TCookieAction::None());
      return;
  }
}

void TDispatcher::Release(TIWApplication& session) {
  // Unlock hands the lock to the first waiter and returns its continuation; running it here only
  // posts that waiter's step to the pool.
  if (auto next = session.Unlock()) next();
}

void TDispatcher::StartNewSession(const TContextPtr& context) {
  // CreateLocked returns the session already locked, so no other request can enter it before its
  // data exists; null means no session could be made.
  TSessionPtr session = sessions_.CreateLocked();
  if (!session) {
    context->reply = PageReply(503, errorPages_.StatusPage(503, "Too many sessions. Please try again later."));
    Finish(*context, TCookieAction::None());
    return;
  }
  TCookieAction cookie = TCookieAction::Set(session->SessionId(), session->TrackId());
  try {
    TSessionBinding binding(session.get());
    // The hook runs under the session's lock; if it or the start page throws, the session is ended
    // again and the reply carries no cookie.
    if (onNewSession_) onNewSession_(*session);
    // No handler may start a session: the first request gets the start page.
    context->reply.WriteString(StartPage(session->SessionId(), session->TrackId()));
  } catch (...) {
    // A session whose data could not be made is of no use to anybody.
    sessions_.End(session, false);
    context->reply = ErrorReply(std::current_exception());
    cookie = TCookieAction::None();
  }
  // The last access is stamped and the lock passed on before the reply goes out, even when the
  // session was just ended.
  session->LastAccess = sessions_.NowSeconds();
  Release(*session);
  Finish(*context, cookie);
}

void TDispatcher::RestartInSession(const TContextPtr& context, const TSessionPtr& session) {
  // Checked because the session may already have been ended while this request waited for the
  // lock.
  if (!session->Ended()) sessions_.End(session, false);
  Release(*session);
  AnswerRestart(context);
}

void TDispatcher::AnswerRestart(const TContextPtr& context) {
  context->reply = THttpReply{};
  context->reply.WriteString(StartPage("", 1));
  Finish(*context, TCookieAction::Remove());
}

void TDispatcher::AnswerMissingSession(const TContextPtr& context) {
  // WasExpired separates a session that timed out from any other unknown id; both answers are 500
  // and remove the cookie.
  const bool expired = sessions_.WasExpired(context->sessionId);
  context->reply = PageReply(500, expired ? errorPages_.TimedOut() : errorPages_.InvalidSession(context->sessionId));
  Finish(*context, TCookieAction::Remove());
}

void TDispatcher::RunInSession(const TContextPtr& context, const TSessionPtr& session) {
  if (session->Ended()) {
    // Ended while this request waited for it (timeout pass or restart).
    Release(*session);
    AnswerMissingSession(context);
    return;
  }
  TCookieAction cookie = TCookieAction::Set(session->SessionId(), session->TrackId());
  try {
    if (sessions_.IsTimedOut(*session)) {
      // Ended now rather than refreshed: the browser has been told it expired.
      sessions_.End(session, true);
      context->reply = PageReply(500, errorPages_.TimedOut());
      cookie = TCookieAction::Remove();
    } else {
      // The switch comes after the timeout check, so a new session is still judged by its short
      // timeout until a request is served in it.
      if (session->TimeoutMinutes == 1) session->TimeoutMinutes = settings_.SessionTimeout;
      TSessionBinding binding(session.get());
      ServeInSession(*context, *session);
    }
  } catch (...) {
    context->reply = ErrorReply(std::current_exception());
    cookie = TCookieAction::None();
  }
  // A handler that sets CostlyStep keeps the session locked while the step runs on the costly
  // pool, and the reply is finished there, not here.
  if (context->reply.CostlyStep) {
    RunCostlyStep(context, session);
    return;
  }
  EndInSession(context, session, cookie);
}

void TDispatcher::RunCostlyStep(const TContextPtr& context, const TSessionPtr& session) {
  auto step = std::move(context->reply.CostlyStep);
  // A moved-from std::function is left in an unspecified state, so the field is nulled explicitly
  // and no later step sees it.
  context->reply.CostlyStep = nullptr;
  const bool posted = costlyPool_.Post([this, context, session, step = std::move(step)] {
    TCookieAction cookie = TCookieAction::Set(session->SessionId(), session->TrackId());
    try {
      TSessionBinding binding(session.get());
      // The step writes into the same reply the handler began.
      step(context->reply);
    } catch (...) {
      context->reply = ErrorReply(std::current_exception());
      cookie = TCookieAction::None();
    }
    EndInSession(context, session, cookie);
  });
  if (!posted) Release(*session);  // shutting down: pass the lock on
}

// The end of every request that ran in a session: the cookie the reply
// carries, the last access, the lock handed on, the reply completed.
void TDispatcher::EndInSession(const TContextPtr& context, const TSessionPtr& session, TCookieAction cookie) {
  if (cookie.Kind == TCookieAction::TKind::Set) {
    // Only a Set is changed: a 404 or a redirect carries no session cookie, and a session ended
    // during the request removes it; because the Ended test runs last, a 302 from an ended session
    // also gets Remove.
    if (context->reply.Status == 404 || context->reply.Status == 302) cookie = TCookieAction::None();
    if (session->Ended()) cookie = TCookieAction::Remove();
  }
  session->LastAccess = sessions_.NowSeconds();
  Release(*session);
  Finish(*context, cookie);
}

void TDispatcher::ServeInSession(TRequestContext& context, TIWApplication& session) {
  THttpRequest& request = context.request;
  const std::string& path = request.Path;
  // Fields are parsed only here, inside the session, from the query and from the body according to
  // its Content-Type.
  ParseQueryFields(QueryOf(request.Target), request.Body, request.Header("Content-Type"), request.QueryFields());

  if (IsStartCheck(path)) {
    StoreWholeNumber(request.QueryFields().Values("IW_width"), session.WindowWidth);
    StoreWholeNumber(request.QueryFields().Values("IW_height"), session.WindowHeight);
    context.reply.WriteString(StartCheckPage(session.SessionId(), session.TrackId()));
    return;
  }
  // Inside a session the framework root has no main form, so it is always answered as an
  // application error.
  if (path == "/$/") throw std::runtime_error("Application main form is not defined");

  if (context.handler != nullptr) {
    // The handler gets the web-root file its path maps to; when DoExecute returns false, for
    // example for a missing file, the answer is 404.
    const auto file = MapToWebRoot(webRoot_, path);
    if (!file) throw std::runtime_error(std::string(kIllegalUrl));
    TStrings params;
    if (context.handler->DoExecute(request, context.reply, file->string(), session, params)) return;
    context.reply = PageReply(404, errorPages_.StatusPage(404, "Not found."));
    return;
  }
  ServePageFile(context);
}

// A path ending in '/' serves that folder's index.html; a root without one sends the browser on to
// "/$/"; anything else missing is 404.
void TDispatcher::ServePageFile(TRequestContext& context) {
  const std::string& path = context.request.Path;
  auto file = MapToWebRoot(webRoot_, path);
  if (!file) throw std::runtime_error(std::string(kIllegalUrl));
  if (path.ends_with('/')) *file /= "index.html";
  std::error_code ec;
  if (std::filesystem::is_regular_file(*file, ec)) {
    context.reply.ContentType = ContentTypeFor(file->string());
    context.reply.MutableBody() = ReadWholeFile(*file);
    return;
  }
  if (path == "/") {
    context.reply.WriteString(kGoToFrameworkPage);
    return;
  }
  context.reply = PageReply(404, errorPages_.StatusPage(404, "Not found."));
}

THttpReply TDispatcher::ErrorReply(std::exception_ptr error) const {
  // Rethrowing sorts the error by type: an EHttpStatusError keeps its status and message and may
  // add Retry-After in whole seconds, and any other exception becomes a 500 application error
  // page.
  try {
    std::rethrow_exception(error);
  } catch (const EHttpStatusError& statusError) {
    const int status = statusError.Status();
    THttpReply reply = PageReply(status, errorPages_.StatusPage(status, statusError.what()));
    if (const auto retryAfter = statusError.RetryAfter()) {
      reply.SetHeader("Retry-After", std::to_string(retryAfter->count()));
    }
    return reply;
  } catch (const std::exception& failure) {
    return PageReply(500, errorPages_.ApplicationError(failure.what()));
  } catch (...) {
    return PageReply(500, errorPages_.ApplicationError("Unknown error."));
  }
}

THttpReply TDispatcher::PageReply(int status, std::string body) const {
  THttpReply reply;
  reply.Status = status;
  reply.ContentType = "text/html; charset=UTF-8";
  reply.MutableBody() = std::move(body);
  return reply;
}

// A finished reply for a refusal that has no request to go with it: it is completed against an
// empty request and leaves the cookie alone.
THttpReply TDispatcher::RefusalReply(int status, std::string_view message) const {
  THttpReply reply = PageReply(status, errorPages_.StatusPage(status, message));
  CompleteReply(THttpRequest{}, reply, settings_, TCookieAction::None());
  return reply;
}

void TDispatcher::Finish(TRequestContext& context, const TCookieAction& cookie) const {
  // The reply is completed with the cookie action and then moved to the sink; with no sink it is
  // dropped.
  CompleteReply(context.request, context.reply, settings_, cookie);
  if (context.sink) context.sink(std::move(context.reply));
}

}  // namespace vintrel::web
