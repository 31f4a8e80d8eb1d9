/*
 * Answers 404 for every file and request, setting only the status.
 */
#include "web/StaticFiles.h"

namespace vintrel::web {

void ServeStaticFile(const std::filesystem::path&, const THttpRequest&, THttpReply& reply) { reply.Status = 404; }

}  // namespace vintrel::web
