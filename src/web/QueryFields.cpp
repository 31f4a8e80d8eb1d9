#include "web/QueryFields.h"

#include "text/TextUtil.h"

namespace vintrel::web {

using text::EqualsIgnoreCase;

std::string TQueryFields::Values(std::string_view name) const {
  for (const std::string& line : lines_) {
    const auto eq = line.find('=');
    // A line without "=" has no name part and can never be found.
    if (eq == std::string::npos) continue;
    if (EqualsIgnoreCase(std::string_view(line).substr(0, eq), name)) return line.substr(eq + 1);
  }
  return {};
}

}  // namespace vintrel::web
