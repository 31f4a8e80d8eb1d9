#pragma once

#include <string>
#include <vector>

#include "web/ApplicationCounters.h"
#include "web/KeptReplies.h"

namespace vintrel::web {

class THttpRequest;
class THttpReply;
class TIWApplication;

using TStrings = std::vector<std::string>;

// Base of every request handler registered in the route table. One object
// serves all sessions and threads at once, so handlers keep no state.
class TContentBase {
 public:
  TContentBase() = default;
  virtual ~TContentBase() = default;
  TContentBase(const TContentBase&) = delete;
  TContentBase& operator=(const TContentBase&) = delete;

  // Applies FileMustExist (a missing web-root file -> false, the caller
  // answers 404), then runs Execute.
  bool DoExecute(THttpRequest& request, THttpReply& reply, const std::string& pathName, TIWApplication& session,
                 TStrings& params);

  // No HTTP authentication is asked for.
  virtual bool RequestAuth(const THttpRequest& request);

  bool FileMustExist = true;
  bool CanStartSession = false;
  bool RequiresSessionStart = true;

  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

  // Where the handler reports what it did (nowhere unless the host says).
  TApplicationCounters& Counters() const { return *counters_; }
  void SetCounters(TApplicationCounters& counters) { counters_ = &counters; }
  // Where a read document asks for a kept reply (none unless the host says).
  TKeptReplies& KeptReplies() const { return *keptReplies_; }
  void SetKeptReplies(TKeptReplies& keptReplies) { keptReplies_ = &keptReplies; }

 protected:
  // The execution method; returns true when the request has been handled.
  // pathName is the web-root file the request's path maps to.
  virtual bool Execute(THttpRequest& request, THttpReply& reply, const std::string& pathName,
                       TIWApplication& session, TStrings& params) = 0;

 private:
  std::string path_;
  TApplicationCounters* counters_ = &TApplicationCounters::None();
  TKeptReplies* keptReplies_ = &TKeptReplies::None();
};

}  // namespace vintrel::web
