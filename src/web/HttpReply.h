#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/KeepTicket.h"

namespace vintrel::web {

// The reply under construction. Handlers set ContentType and call
// WriteString; the framework completes it (cache headers, cookie,
// compression, Connection: close) before it is sent.
class THttpReply {
 public:
  int Status = 200;
  std::string ContentType = "text/html; charset=UTF-8";
  std::vector<std::pair<std::string, std::string>> Headers;  // extra header lines
  bool AllowCaching = false;                                  // static files only

  // Work a handler leaves to the framework because it is costly (verifying a
  // password hash, building a long document): it runs later on the costly-work threads, a bounded few
  // at once, with the session still locked and bound, and may finish the
  // reply or throw like the handler itself. While it waits it holds no thread.
  std::function<void(THttpReply&)> CostlyStep;

  // Set by a read whose reply the server may keep (KeptReplies.h): kept
  // once completed, when it is a 200 without a costly step.
  std::optional<TKeepTicket> KeepTicket;

  // Appends UTF-8 text to the body; an empty text appends nothing. A whole
  // document built elsewhere (a tree, a page of rows) is taken over, not
  // copied, when the body is still empty.
  void WriteString(std::string_view utf8) { body_.append(utf8); }
  void WriteString(const char* utf8) { body_.append(utf8); }
  void WriteString(std::string&& utf8) {
    if (body_.empty()) {
      body_ = std::move(utf8);
    } else {
      body_.append(utf8);
    }
  }
  const std::string& Body() const { return body_; }
  std::string& MutableBody() { return body_; }

  void SetHeader(std::string name, std::string value);

 private:
  std::string body_;
};

}  // namespace vintrel::web
