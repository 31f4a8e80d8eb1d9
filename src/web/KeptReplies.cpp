/*
 * Supplies the keep-nothing TKeptReplies: one shared static whose Enabled is false and whose Serve
 * never fills a reply, so every read runs itself.
 */
#include "web/KeptReplies.h"

namespace vintrel::web {

namespace {

class TNoKeptReplies final : public TKeptReplies {
 public:
  bool Enabled() const noexcept override { return false; }
  bool Serve(const THttpRequest&, const std::string&, const std::string&, THttpReply&) override { return false; }
};

}  // namespace

TKeptReplies& TKeptReplies::None() noexcept {
  static TNoKeptReplies none;
  return none;
}

}  // namespace vintrel::web
