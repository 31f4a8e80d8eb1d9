#include "web/CrossSiteGuard.h"

#include <optional>
#include <string>
#include <string_view>

#include "text/TextUtil.h"
#include "web/Errors.h"

namespace vintrel::web {

using text::EqualsIgnoreCase;
using text::ToLowerAscii;
using text::TrimSpaces;

namespace {

struct THostAndPort {
  std::string Host;  // lower case
  std::string Port;  // empty when not given
};

// "host", "host:port", "[v6]" or "[v6]:port"; nullopt when malformed.
std::optional<THostAndPort> SplitAuthority(std::string_view authority) {
  if (authority.empty()) return std::nullopt;
  std::size_t hostEnd = authority.size();
  if (authority.front() == '[') {
    hostEnd = authority.find(']');
    if (hostEnd == std::string_view::npos) return std::nullopt;
    ++hostEnd;
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    hostEnd = colon;
  }
  THostAndPort result{ToLowerAscii(authority.substr(0, hostEnd)), {}};
  std::string_view rest = authority.substr(hostEnd);
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    result.Port = std::string(rest.substr(1));
  }
  if (result.Host.empty()) return std::nullopt;
  return result;
}

std::string_view DefaultPort(std::string_view scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return {};
}

// Whether an Origin ("scheme://host[:port]") names the host that the Host
// header names. "null" (a sandboxed frame, a data: page) and anything with
// a path are never the request's own origin.
bool IsOwnOrigin(std::string_view origin, std::string_view hostHeader) {
  const auto schemeEnd = origin.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  const std::string scheme = ToLowerAscii(origin.substr(0, schemeEnd));
  const auto fromOrigin = SplitAuthority(origin.substr(schemeEnd + 3));
  const auto fromHost = SplitAuthority(hostHeader);
  if (!fromOrigin || !fromHost || fromOrigin->Host != fromHost->Host) return false;
  const std::string_view originPort = fromOrigin->Port.empty() ? DefaultPort(scheme) : fromOrigin->Port;
  const std::string_view hostPort = fromHost->Port.empty() ? DefaultPort(scheme) : fromHost->Port;
  return originPort == hostPort;
}

// "scheme://authority" of a URL (a Referer), without path, query or
// fragment; empty when the text has no scheme.
std::string_view OriginOfUrl(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  return url.substr(0, url.find_first_of("/?#", schemeEnd + 3));
}

}  // namespace

bool ComesFromAnotherSite(const THttpRequest& request) {
  const std::string fetchSiteHeader = request.Header("Sec-Fetch-Site");
  const std::string originHeader = request.Header("Origin");
  const std::string refererHeader = request.Header("Referer");
  const std::string hostHeader = request.Header("Host");
  // A browser that sends Sec-Fetch-Site says what it knows; "same-site"
  // (another port or subdomain of ours) and "none" (typed, bookmarked) pass.
  const std::string_view fetchSite = TrimSpaces(fetchSiteHeader);
  if (!fetchSite.empty()) return EqualsIgnoreCase(fetchSite, "cross-site");
  const std::string_view host = TrimSpaces(hostHeader);
  const std::string_view origin = TrimSpaces(originHeader);
  if (!origin.empty() && !IsOwnOrigin(origin, host)) return true;
  // Over plain HTTP a browser sends neither header on a navigation, but
  // usually the page it comes from.
  const std::string_view referer = TrimSpaces(refererHeader);
  return !referer.empty() && !IsOwnOrigin(OriginOfUrl(referer), host);
}

bool IsBrowserNavigation(const THttpRequest& request) {
  const std::string modeHeader = request.Header("Sec-Fetch-Mode");
  const std::string_view mode = TrimSpaces(modeHeader);
  if (EqualsIgnoreCase(mode, "navigate") || EqualsIgnoreCase(mode, "nested-navigate")) return true;
  // Browsers send it on navigations only, also where they send no
  // Sec-Fetch-* header (plain HTTP to an address that is not this host).
  for (const auto& [name, value] : request.Headers) {
    if (EqualsIgnoreCase(name, "Upgrade-Insecure-Requests")) return true;
  }
  return false;
}

void RefuseCrossSiteChange(const THttpRequest& request) {
  if (ComesFromAnotherSite(request)) throw EHttpStatusError(403, "Cross-site request refused.");
  if (IsBrowserNavigation(request)) {
    throw EHttpStatusError(403, "A followed link or a sent page changes no data; use the application's own buttons.");
  }
}

void RefuseCrossSiteChange(const THttpRequest& request, TApplicationCounters& counters) {
  try {
    RefuseCrossSiteChange(request);
  } catch (const EHttpStatusError&) {
    counters.CountCrossSiteRefusal();
    throw;
  }
}

}  // namespace vintrel::web
