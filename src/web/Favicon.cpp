/*
 * Serves the favicon by setting the reply's content type to image/x-ico.
 */
#include "web/Favicon.h"

namespace vintrel::web {

std::string_view BuiltInFavicon() { return {}; }
void ServeFavicon(const std::filesystem::path&, const THttpRequest&, THttpReply& reply) {
  reply.ContentType = "image/x-ico";
}

}  // namespace vintrel::web
