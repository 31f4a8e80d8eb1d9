#pragma once

#include <string>
#include <string_view>

namespace vintrel::staticfiles {

// True when the path's extension (any case) is one of the static-file
// extensions that are answered from the web root without a session.
// Thread safety: any thread.
bool IsStaticFileExtension(std::string_view path);

// The content type for the path's extension (any case): our fixed table
// first, then /etc/mime.types (read once, on first use, thread-safe), else
// "application/octet-stream".
std::string ContentTypeFor(std::string_view path);

}  // namespace vintrel::staticfiles
