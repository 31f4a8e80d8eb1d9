/*
 * Leaves every reply unchanged, whatever the request, flag or size.
 */
#include "web/ReplyCompression.h"

namespace vintrel::web {

void CompressReplyIfWorthIt(const THttpRequest&, THttpReply&, bool, std::size_t) {}

}  // namespace vintrel::web
