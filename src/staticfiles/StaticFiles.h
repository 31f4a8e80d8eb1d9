#pragma once

#include <cstddef>
#include <filesystem>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::staticfiles {

// Answers a static file: its content type by extension, "Last-Modified",
// caching allowed, and either 304 without body (when "If-Modified-Since"
// names exactly the file's modification time, compared in whole seconds) or
// the file's bytes. False (the reply untouched) when the file is missing or
// not a regular file: the caller answers 404.
// Throws std::runtime_error when the file is too large or cannot be read.
// Thread safety: any thread; reads the file only.
bool ServeStaticFile(const std::filesystem::path& file, const web::THttpRequest& request, web::THttpReply& reply);

// Answers a page of the web root inside a session: its content type by
// extension and its bytes, never cached. False (the reply untouched) when
// the file is missing or not a regular file. Throws like ServeStaticFile.
bool ServePageFile(const std::filesystem::path& file, web::THttpReply& reply);

}  // namespace vintrel::staticfiles
