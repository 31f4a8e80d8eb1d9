/*
 * Finds a header by scanning Headers in arrival order, so the first of repeated names wins.
 */
#include "web/HttpRequest.h"

#include "text/TextUtil.h"

namespace vintrel::web {

using text::EqualsIgnoreCase;

std::string THttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

}  // namespace vintrel::web
