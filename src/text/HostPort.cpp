/*
 * Splits "host:port" text at its last colon, so a bracketed IPv6 host keeps its own colons:
 * "[::1]:9001" gives host "::1", port 9001, bracketed.
 */
#include "text/HostPort.h"

#include "text/WholeNumber.h"

namespace vintrel::text {

std::optional<THostPort> SplitHostPort(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::optional<unsigned short> port = ParseWholeNumber<unsigned short>(text.substr(colon + 1));
  // Port 0 is refused.
  if (!port || *port == 0) return std::nullopt;
  THostPort result;
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return std::nullopt;
    host = host.substr(1, host.size() - 2);
    result.Bracketed = true;
  }
  // Brackets left in the host are refused: "[]:80" leaves an empty host, and "a]:80" keeps a ']'.
  if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  result.Host = std::string(host);
  result.Port = *port;
  return result;
}

}  // namespace vintrel::text
