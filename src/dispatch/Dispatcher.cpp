#include "dispatch/Dispatcher.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "db/FDException.h"
#include "dispatch/reply/BrowserProtection.h"
#include "dispatch/reply/ReplyCompression.h"
#include "dispatch/ReplyCache.h"
#include "dispatch/request/PathMapping.h"
#include "dispatch/request/QueryFieldsParser.h"
#include "dispatch/ReplyCompletion.h"
#include "dispatch/RequestKind.h"
#include "dispatch/request/SessionCookie.h"
#include "dispatch/reply/StartPages.h"
#include "dispatch/request/TrustedProxies.h"
#include "metrics/ServerMetrics.h"
#include "staticfiles/Favicon.h"
#include "staticfiles/MimeTypes.h"
#include "staticfiles/StaticFiles.h"
#include "text/TextUtil.h"
#include "text/WholeNumber.h"
#include "web/ContentBase.h"
#include "web/Errors.h"
#include "web/Limits.h"
#include "web/SessionBinding.h"

namespace vintrel::dispatch {

using text::EqualsIgnoreCase;

namespace {

constexpr std::string_view kNotFound = "Not found.";
constexpr std::string_view kServerStopping = "The server is stopping.";
constexpr std::string_view kDatabaseLocked = "database is locked";

// The framework's own pages run inline scripts, which only their policy allows.
void WriteStartExchangePage(web::THttpReply& reply, const std::string& page) {
  reply.SetHeader(std::string(kContentSecurityPolicyHeader), StartExchangePolicy());
  reply.WriteString(page);
}

// The error of a request that the server, stopping, will not run.
std::exception_ptr ServerStoppingError() noexcept {
  try {
    return std::make_exception_ptr(web::EHttpStatusError(503, std::string(kServerStopping)));
  } catch (...) {
    return std::current_exception();
  }
}

// A window size field: stored only when it reads as a whole number >= 0.
void StoreWholeNumber(const std::string& text, int& target) {
  if (const auto value = text::ParseWholeNumber<int>(text); value && *value >= 0) target = *value;
}

// Every X-Forwarded-For header's list, joined in arrival order.
std::string ForwardedFor(const web::THttpRequest& request) {
  std::string joined;
  for (const auto& [name, value] : request.Headers) {
    if (!EqualsIgnoreCase(name, "X-Forwarded-For")) continue;
    if (!joined.empty()) joined += ',';
    joined += value;
  }
  return joined;
}

// The SQL error that made a request fail, if it was one: the data-access
// layer's own exception, or any error saying the database is locked.
std::optional<metrics::TSqlError> SqlErrorOf(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    if (std::string_view(failure.what()).find(kDatabaseLocked) != std::string_view::npos) {
      return metrics::TSqlError::Locked;
    }
    if (dynamic_cast<const db::EFDException*>(&failure) != nullptr) return metrics::TSqlError::Other;
  } catch (...) {
  }
  return std::nullopt;
}

std::string_view DocumentOfKind(TRequestKind kind) {
  switch (kind) {
    case TRequestKind::Favicon: return "favicon";
    case TRequestKind::Ping: return "ping";
    case TRequestKind::Metrics: return "metrics";
    case TRequestKind::FrameworkFile: return "framework";
    case TRequestKind::StaticFile: return "static";
    case TRequestKind::StartCheck:
    case TRequestKind::Restart:
    case TRequestKind::FrameworkMain: return "start";
    case TRequestKind::Document: return "page";
  }
  return metrics::TServerMetrics::kOtherDocument;
}

}  // namespace

std::vector<std::string> MetricsDocumentsOfKinds() {
  return {"favicon", "ping", "metrics", "framework", "static", "start", "page"};
}

struct TDispatcher::TRequestContext {
  web::THttpRequest request;
  TReplySink sink;
  web::THttpReply reply;
  bool failed = false;       // the reply is an error reply
  bool sendNothing = false;  // not even an error reply could be made
  TRequestKind kind = TRequestKind::Document;
  std::string_view query;  // the target's query text (a view into request.Target)
  std::string sessionId;   // from the session cookie
  // The web-root file of the path, mapped at most once (nullopt: refused).
  std::optional<std::optional<std::filesystem::path>> file;
  web::TContentBase* handler = nullptr;
  std::chrono::steady_clock::time_point started;  // for the latency metric
  std::optional<metrics::TSqlError> sqlError;     // what the error reply answers
};

TDispatcher::TDispatcher(const TServerSettings& settings, const web::THandlers& handlers,
                         sessionstore::TSessionStore& sessions, TPost post, TPost postCostly,
                         const TErrorPages& errorPages, TNewSessionHook onNewSession, TCompleteReply completeReply,
                         TLog logError)
    : settings_(settings),
      handlers_(handlers),
      post_(std::move(post)),
      postCostly_(std::move(postCostly)),
      errorPages_(errorPages),
      onNewSession_(std::move(onNewSession)),
      completeReply_(std::move(completeReply)),
      logError_(std::move(logError)),
      webRoot_(settings.ContentPath),
      mappedWebRoot_(webRoot_),
      sessionStep_(sessions, settings.SessionTimeout, web::kMaxQueuedRequestsPerSession) {}

void TDispatcher::Dispatch(web::THttpRequest request, TReplySink sink) {
  request.SetClientAddress(ClientAddressOf(request.RemoteAddress, ForwardedFor(request), settings_.TrustedProxies));
  auto context = std::make_shared<TRequestContext>();
  context->request = std::move(request);
  context->sink = std::move(sink);
  if (metrics_) {
    context->started = std::chrono::steady_clock::now();
    metrics_->AddRequestsInFlight(1);
  }
  Start(context);
}

template <typename TWork>
void TDispatcher::Guard(TRequestContext& context, TWork&& work) const noexcept {
  try {
    work();
  } catch (...) {
    Fail(context, std::current_exception());
  }
}

void TDispatcher::Start(const TContextPtr& context) {
  TSessionDecision decision;
  Guard(*context, [&] {
    ReadTarget(*context);
    if (AnswerWithoutSession(*context)) return;
    decision = EnterSession(context);
    if (decision.Outcome != TSessionOutcome::Queued) Respond(*context, decision);
  });
  if (decision.Outcome == TSessionOutcome::Queued) {
    if (metrics_) metrics_->CountQueuedRequest();
    return;
  }
  Finish(context, decision);
}

void TDispatcher::ResumeQueued(const TContextPtr& context, std::shared_ptr<web::TIWApplication> session) {
  TSessionDecision decision;
  Guard(*context, [&] {
    decision = sessionStep_.Resume(std::move(session), context->kind == TRequestKind::Restart);
    Respond(*context, decision);
  });
  Finish(context, decision);
}

void TDispatcher::RunCostlyStep(const TContextPtr& context, const TSessionDecision& decision,
                                const std::function<void(web::THttpReply&)>& costly) {
  Guard(*context, [&] {
    web::TSessionBinding binding(decision.Session.get());
    costly(context->reply);
  });
  Finish(context, decision);
}

void TDispatcher::Finish(const TContextPtr& context, const TSessionDecision& decision) {
  if (context->reply.CostlyStep && !context->failed && decision.Session) {
    bool posted = false;
    Guard(*context, [&] { posted = PostCostlyStep(context, decision); });
    if (posted) return;
    if (!context->failed) Fail(*context, ServerStoppingError());
  }
  // Kept before the cookie and completion's other headers are added.
  if (context->reply.KeepTicket && !context->failed) Guard(*context, [&] { KeepReply(*context); });
  // Leaving and completing cannot throw: a failed completion becomes the
  // error page here. Only the sink, sending the reply, is left outside.
  const TCookieAction cookie = sessionStep_.Leave(decision, context->reply.Status, context->failed);
  const bool completed = Complete(*context, cookie);
  CountRequest(*context);
  if (!completed) return;  // dropping the sink closes the connection
  if (context->sink) context->sink(std::move(context->reply));
}

void TDispatcher::Fail(TRequestContext& context, std::exception_ptr error) const noexcept {
  context.failed = true;
  context.sqlError = SqlErrorOf(error);
  LogServerError(context.request, error);
  try {
    context.reply = ErrorReply(std::move(error));
  } catch (...) {
    context.sendNothing = true;
  }
}

void TDispatcher::LogServerError(const web::THttpRequest& request, const std::exception_ptr& error) const noexcept {
  if (!logError_) return;
  try {
    std::string message;
    try {
      std::rethrow_exception(error);
    } catch (const web::EHttpStatusError& statusError) {
      // The others (403, 503, ...) are answers, not failures.
      if (statusError.Status() != 500) return;
      message = statusError.what();
    } catch (const db::EDatabaseUnavailable&) {
      return;  // answered 503: the cluster is electing a leader
    } catch (const std::exception& failure) {
      message = failure.what();
    } catch (...) {
      message = "Unknown error.";
    }
    // A busy database is the normal answer to a change that meets another.
    if (message.find(kDatabaseLocked) != std::string::npos) return;
    // The path only: the query may hold a password.
    logError_("500 for " + (request.Path.empty() ? std::string("a request") : request.Path) + ": " + message);
  } catch (...) {
    // Not even the line could be made (out of memory): the reply still goes.
  }
}

bool TDispatcher::Complete(TRequestContext& context, const TCookieAction& cookie) const noexcept {
  if (context.sendNothing) return false;
  try {
    completeReply_(context.request, context.reply, settings_, cookie);
    return true;
  } catch (...) {
    // Compressing a large body can run out of memory: send the error page
    // (without a cookie, as every error reply) instead of the reply.
    Fail(context, std::current_exception());
  }
  if (context.sendNothing) return false;
  try {
    completeReply_(context.request, context.reply, settings_, TCookieAction::None());
    return true;
  } catch (...) {
    return false;
  }
}

void TDispatcher::ReadTarget(TRequestContext& context) const {
  web::THttpRequest& request = context.request;
  const TTargetParts target = SplitTarget(request.Target);
  request.Path = NormalisePath(DecodePath(target.Path));
  context.query = target.Query;
  if (HasBackslash(request.Path)) throw std::runtime_error(std::string(kBackslashInUrl));
  context.kind = KindOfPath(request.Path);
}

TSessionDecision TDispatcher::EnterSession(const TContextPtr& context) {
  web::THttpRequest& request = context->request;
  // The session is found by its cookie alone, never by fields or address.
  context->sessionId = SessionIdFromCookie(request, settings_.SessionCookieName());
  if (context->kind == TRequestKind::StartCheck && context->sessionId.empty())
    throw std::runtime_error("/$/StartCheck requires a session Id.");
  if (context->kind == TRequestKind::Document) context->handler = handlers_.Find(request.Path);

  auto whenQueuedTurnComes = [this, context](std::shared_ptr<web::TIWApplication> session) {
    ContinueQueued(context, std::move(session));
  };
  return sessionStep_.Enter(context->sessionId, context->kind == TRequestKind::Restart,
                            std::move(whenQueuedTurnComes));
}

void TDispatcher::ContinueQueued(const TContextPtr& context, std::shared_ptr<web::TIWApplication> session) {
  // Continued on another thread, so that the request that handed the lock
  // over is not held up.
  bool posted = false;
  try {
    posted = post_([this, context, session] { ResumeQueued(context, session); });
  } catch (...) {
    // Not posted (out of memory): answered below like a refusal.
  }
  if (posted) return;
  // The server stops: answer here; leaving the session passes its lock on.
  Fail(*context, ServerStoppingError());
  try {
    Finish(context, TSessionDecision{TSessionOutcome::InSession, std::move(session)});
  } catch (...) {
    // Only the sink can throw here, after the lock has passed on: the
    // connection closes. This runs inside the lock's hand-over, which must
    // not throw.
  }
}

bool TDispatcher::PostCostlyStep(const TContextPtr& context, const TSessionDecision& decision) {
  // A reply finished on the costly-work threads is not kept.
  context->reply.KeepTicket.reset();
  auto costly = std::move(context->reply.CostlyStep);
  context->reply.CostlyStep = nullptr;
  return postCostly_(
      [this, context, decision, costly = std::move(costly)] { RunCostlyStep(context, decision, costly); });
}

bool TDispatcher::AnswerWithoutSession(TRequestContext& context) {
  web::THttpReply& reply = context.reply;
  switch (context.kind) {
    case TRequestKind::Favicon:
      staticfiles::ServeFavicon(webRoot_, context.request, reply);
      return true;
    case TRequestKind::Ping:
      reply.ContentType = "text/plain; charset=UTF-8";
      reply.WriteString("Pong");
      return true;
    case TRequestKind::Metrics:
      AnswerMetrics(context);
      return true;
    case TRequestKind::FrameworkFile:
      // The framework's other addresses (its own scripts and images) are not used.
      AnswerNotFound(context);
      return true;
    case TRequestKind::StaticFile:
      if (!staticfiles::ServeStaticFile(WebRootFile(context), context.request, reply)) AnswerNotFound(context);
      return true;
    case TRequestKind::StartCheck:
    case TRequestKind::Restart:
    case TRequestKind::FrameworkMain:
    case TRequestKind::Document:
      return false;
  }
  return false;
}

void TDispatcher::Respond(TRequestContext& context, const TSessionDecision& decision) {
  switch (decision.Outcome) {
    case TSessionOutcome::AlreadyAnswered:
    case TSessionOutcome::Queued:
      return;
    case TSessionOutcome::Restart:
      WriteStartExchangePage(context.reply, StartPage("", 1));
      return;
    case TSessionOutcome::NewSession: {
      web::TSessionBinding binding(decision.Session.get());
      if (onNewSession_) onNewSession_(*decision.Session);
      // No handler may start a session: the first request gets the start page.
      WriteStartExchangePage(context.reply, StartPage(decision.Session->SessionId(), decision.Session->TrackId()));
      return;
    }
    case TSessionOutcome::InvalidSession:
      context.reply.Status = 500;
      context.reply.WriteString(errorPages_.InvalidSession(context.sessionId));
      return;
    case TSessionOutcome::ExpiredSession:
      context.reply.Status = 500;
      context.reply.WriteString(errorPages_.TimedOut());
      return;
    case TSessionOutcome::TooManySessions:
      if (metrics_) metrics_->CountRefused(metrics::TLimit::TooMany);
      context.reply = StatusReply(503, "Too many sessions. Please try again later.");
      return;
    case TSessionOutcome::SessionBusy:
      if (metrics_) metrics_->CountRefused(metrics::TLimit::TooMany);
      context.reply = StatusReply(503, "Too many requests for this session.");
      return;
    case TSessionOutcome::InSession: {
      web::TSessionBinding binding(decision.Session.get());
      ServeInSession(context, *decision.Session);
      return;
    }
  }
}

void TDispatcher::ServeInSession(TRequestContext& context, web::TIWApplication& session) {
  web::THttpRequest& request = context.request;
  ParseQueryFields(context.query, request.Body, request.Header("Content-Type"), request.QueryFields());

  if (context.kind == TRequestKind::StartCheck) {
    StoreWholeNumber(request.QueryFields().Values("IW_width"), session.WindowWidth);
    StoreWholeNumber(request.QueryFields().Values("IW_height"), session.WindowHeight);
    WriteStartExchangePage(context.reply, StartCheckPage(session.SessionId(), session.TrackId()));
    return;
  }
  if (context.kind == TRequestKind::FrameworkMain) throw std::runtime_error("Application main form is not defined");

  if (context.handler != nullptr) {
    const std::filesystem::path& file = WebRootFile(context);
    web::TStrings params;
    if (context.handler->DoExecute(request, context.reply, file.string(), session, params)) {
      context.reply.SetHeader(std::string(kContentSecurityPolicyHeader), std::string(kDocumentPolicy));
      return;
    }
    AnswerNotFound(context);
    return;
  }
  AnswerWithPage(context);
}

void TDispatcher::AnswerWithPage(TRequestContext& context) {
  const std::string& path = context.request.Path;
  std::filesystem::path file = WebRootFile(context);
  if (path.ends_with('/')) file /= "index.html";
  if (staticfiles::ServePageFile(file, context.reply)) return;
  if (path == "/") {
    WriteStartExchangePage(context.reply, GoToFrameworkPage());
    return;
  }
  AnswerNotFound(context);
}

void TDispatcher::AnswerNotFound(TRequestContext& context) const { context.reply = StatusReply(404, kNotFound); }

const std::filesystem::path& TDispatcher::WebRootFile(TRequestContext& context) const {
  if (!context.file) context.file = mappedWebRoot_.Map(context.request.Path);
  if (!*context.file) throw std::runtime_error(std::string(kIllegalUrl));
  return **context.file;
}

void TDispatcher::AnswerMetrics(TRequestContext& context) const {
  // The client after the trusted proxies' word: a proxy on a listed network
  // does not open the figures to everyone behind it.
  const auto client = ParseIpAddress(context.request.ClientAddress());
  if (metrics_ == nullptr || !client || !settings_.MetricsClients.Contains(*client)) {
    AnswerNotFound(context);
    return;
  }
  context.reply.ContentType = std::string(metrics::kExpositionContentType);
  context.reply.WriteString(metrics_->Exposition());
}

void TDispatcher::CountRequest(const TRequestContext& context) const noexcept {
  if (metrics_ == nullptr) return;
  const std::size_t document =
      metrics_->Document(context.handler != nullptr ? std::string_view(context.handler->Path())
                                                    : DocumentOfKind(context.kind));
  metrics_->CountRequest(document, context.reply.Status, std::chrono::steady_clock::now() - context.started);
  if (context.sqlError) metrics_->CountSqlError(document, *context.sqlError);
  metrics_->AddRequestsInFlight(-1);
}

void TDispatcher::KeepReply(TRequestContext& context) const {
  web::THttpReply& reply = context.reply;
  if (replyCache_ == nullptr || reply.Status != 200 || reply.CostlyStep) return;
  // Compressed once, here: completion leaves a reply with Content-Encoding
  // as it is, and a kept reply is served compressed.
  CompressReplyIfWorthIt(context.request, reply, settings_.CompressionEnabled, settings_.CompressionMinimumSize);
  replyCache_->Keep(context.request, reply);
}

web::THttpReply TDispatcher::ErrorReply(std::exception_ptr error) const {
  web::THttpReply reply;
  reply.Status = 500;
  try {
    std::rethrow_exception(error);
  } catch (const web::EHttpStatusError& statusError) {
    reply.Status = statusError.Status();
    reply.WriteString(errorPages_.StatusPage(statusError.Status(), statusError.what()));
    if (const auto retryAfter = statusError.RetryAfter()) {
      reply.SetHeader("Retry-After", std::to_string(retryAfter->count()));
    }
  } catch (const db::EDatabaseUnavailable& unavailable) {
    // Nothing was done: the same request may succeed in a moment.
    reply.Status = 503;
    reply.WriteString(errorPages_.StatusPage(503, unavailable.what()));
  } catch (const std::exception& failure) {
    reply.WriteString(errorPages_.ApplicationError(failure.what()));
  } catch (...) {
    reply.WriteString(errorPages_.ApplicationError("Unknown error."));
  }
  return reply;
}

web::THttpReply TDispatcher::StatusReply(int status, std::string_view message) const {
  web::THttpReply reply;
  reply.Status = status;
  reply.WriteString(errorPages_.StatusPage(status, message));
  return reply;
}

web::THttpReply TDispatcher::RefusalReply(int status, std::string_view message) const {
  web::THttpReply reply = StatusReply(status, message);
  completeReply_(web::THttpRequest{}, reply, settings_, TCookieAction::None());
  return reply;
}

}  // namespace vintrel::dispatch
