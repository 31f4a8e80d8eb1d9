#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/Application.h"
#include "web/ContentBase.h"
#include "web/Errors.h"
#include "web/Handlers.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::testing {

// Handlers registered next to the program's own for engine tests.

// Answers the query field "id" and counts its runs.
class TEchoHandler : public web::TContentBase {
 public:
  explicit TEchoHandler(std::atomic<int>& runs) : runs_(runs) { FileMustExist = false; }

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string&, web::TIWApplication&,
               web::TStrings&) override {
    ++runs_;
    reply.WriteString("id=" + request.QueryFields().Values("id"));
    return true;
  }

 private:
  std::atomic<int>& runs_;
};

// Answers "n" bytes of "x" with the content type of the field "type".
class TSizedHandler : public web::TContentBase {
 public:
  TSizedHandler() { FileMustExist = false; }

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string&, web::TIWApplication&,
               web::TStrings&) override {
    reply.ContentType = request.QueryFields().Values("type");
    reply.WriteString(std::string(std::stoul(request.QueryFields().Values("n")), 'x'));
    return true;
  }
};

// Writes some text, then fails: with status 403 when "status" is "403",
// else with the message of the field "message".
class TFailingHandler : public web::TContentBase {
 public:
  TFailingHandler() { FileMustExist = false; }

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string&, web::TIWApplication&,
               web::TStrings&) override {
    reply.WriteString("partial output");
    if (request.QueryFields().Values("status") == "403") throw web::EHttpStatusError(403, "Login required.");
    throw std::runtime_error(request.QueryFields().Values("message"));
  }
};

// Records when requests enter and leave, and holds every request inside
// until the gate opens.
class TGateHandler : public web::TContentBase {
 public:
  struct TEvent {
    std::string sessionId;
    bool enter;
  };

  TGateHandler() { FileMustExist = false; }

  void Open() {
    {
      std::lock_guard guard(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits (up to a generous bound) until `count` requests are inside.
  bool WaitUntilInside(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ >= count; });
  }
  std::vector<TEvent> Events() {
    std::lock_guard guard(mutex_);
    return events_;
  }

 protected:
  bool Execute(web::THttpRequest&, web::THttpReply& reply, const std::string&, web::TIWApplication& session,
               web::TStrings&) override {
    std::unique_lock lock(mutex_);
    events_.push_back({session.SessionId(), true});
    ++inside_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
    --inside_;
    events_.push_back({session.SessionId(), false});
    reply.WriteString("done");
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int inside_ = 0;
  std::vector<TEvent> events_;
};

}  // namespace vintrel::testing
