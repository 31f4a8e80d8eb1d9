#pragma once

#include "web/ApplicationCounters.h"
#include "web/HttpRequest.h"

namespace vintrel::web {

// Whether the browser says that a request comes from another site:
// "Sec-Fetch-Site: cross-site", or, from a browser that sends no
// Sec-Fetch-Site, an "Origin" or a "Referer" that is not the request's own
// origin (its host and port against the Host header; a Host without a port
// stands for the default port of the scheme, as a TLS proxy passes it on).
// A request with none of these headers (curl, scripts) does not count as
// cross-site.
// Thread safety: a pure function; any thread.
bool ComesFromAnotherSite(const THttpRequest& request);

// Whether the request carries the marks of a browser navigation (a followed
// link, a sent form, a typed address): "Sec-Fetch-Mode: navigate", or
// "Upgrade-Insecure-Requests", which browsers send on navigations only.
// Our front end never changes data that way; scripts do not send either.
bool IsBrowserNavigation(const THttpRequest& request);

// Called by every action that changes data or checks credentials, before
// it touches any: throws EHttpStatusError 403 when the request comes from
// another site ("Cross-site request refused.") or is a browser navigation,
// so that a link or form on any page cannot change data or trip the
// sign-in brake with the cookie or the address of a user's browser.
void RefuseCrossSiteChange(const THttpRequest& request);
// The same, counting a refusal.
void RefuseCrossSiteChange(const THttpRequest& request, TApplicationCounters& counters);

}  // namespace vintrel::web
