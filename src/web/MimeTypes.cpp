/*
 * Treats every extension as non-static and gives the generic binary content type.
 */
#include "web/MimeTypes.h"

namespace vintrel::web {

bool IsStaticFileExtension(std::string_view) { return false; }
std::string ContentTypeFor(std::string_view) { return "application/octet-stream"; }

}  // namespace vintrel::web
