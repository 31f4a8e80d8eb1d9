#pragma once

#include <cstddef>
#include <filesystem>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::web {

// Larger files are refused (an exception, so the error reply) rather than
// read into memory.
inline constexpr std::size_t kMaxStaticFileBytes = 64u * 1024u * 1024u;

// Answers a static file: 404 when it is missing or not a regular file;
// otherwise its content type by extension, "Last-Modified", caching allowed,
// and either 304 without body (when "If-Modified-Since" names the file's
// modification time or later, compared in whole seconds) or the file's bytes.
// Throws std::runtime_error when the file is too large or cannot be read.
// Thread safety: any thread; reads the file only.
void ServeStaticFile(const std::filesystem::path& file, const THttpRequest& request, THttpReply& reply);

}  // namespace vintrel::web
