#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/Limits.h"

namespace vintrel::dispatch {

// The coding a reply to this request gets when it is compressed: "gzip",
// "x-gzip", "deflate", "x-deflate" by its Accept-Encoding, or "" for none
// (also when compression is not enabled).
std::string_view ChosenEncoding(const web::THttpRequest& request, bool enabled);

// Compresses the reply body in place when: enabled, status 200, body of at
// least minimumSize bytes, a content type (without parameters) of main type
// "text" or "application/x-javascript", and an Accept-Encoding that names
// gzip (preferred) or deflate (zlib format). Sets "Content-Encoding" (x-gzip /
// x-deflate when the client named those) and "Vary: Accept-Encoding".
// The caller sets Content-Length from the body afterwards.
// Thread safety: any thread; each thread keeps its own zlib streams.
void CompressReplyIfWorthIt(const web::THttpRequest& request, web::THttpReply& reply, bool enabled,
                            std::size_t minimumSize = web::kMinimumCompressedBodyBytes);

}  // namespace vintrel::dispatch
