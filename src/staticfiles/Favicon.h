#pragma once

#include <filesystem>
#include <string_view>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::staticfiles {

// Answers "/favicon.ico": the web root's favicon.ico ("image/x-ico", cached
// like a static file) when it exists, else a built-in icon.
// Thread safety: any thread.
void ServeFavicon(const std::filesystem::path& webRoot, const web::THttpRequest& request, web::THttpReply& reply);

// The bytes of the built-in icon (a valid 16x16 .ico).
std::string_view BuiltInFavicon();

}  // namespace vintrel::staticfiles
