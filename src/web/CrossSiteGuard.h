#pragma once

#include "web/HttpRequest.h"

namespace vintrel::web {

// Whether the browser says that a request comes from another site:
// "Sec-Fetch-Site: cross-site", or, from a browser that sends no
// Sec-Fetch-Site, an "Origin" that is not the request's own origin (its
// host and port against the Host header; a Host without a port stands for
// the default port of the Origin's scheme, as a TLS proxy passes it on).
// A request with neither header (curl, scripts) does not count as
// cross-site.
// Thread safety: a pure function; any thread.
bool ComesFromAnotherSite(const THttpRequest& request);

// Called by every action that changes data, before it touches any: throws
// EHttpStatusError 403 "Cross-site request refused." when the request comes
// from another site, so a link or form on another site cannot change data
// with the cookie of a signed-in user.
void RefuseCrossSiteChange(const THttpRequest& request);

}  // namespace vintrel::web
