/*
 * Builds the Content-Security-Policy and the other protective headers for replies. Inline scripts
 * and the error page style are allowed only by their SHA-256 hash, computed with libsodium.
 */
#include "dispatch/reply/BrowserProtection.h"

#include <sodium.h>

#include <stdexcept>

#include "dispatch/reply/ErrorPages.h"
#include "system/Sodium.h"
#include "text/TextUtil.h"

namespace vintrel::dispatch {

namespace {

// Everything from our own origin, nothing inline unless named by hash;
// "form-action 'self'" because the session start posts a form to "/".
std::string Policy(std::string_view extraScriptSources) {
  return "default-src 'self'; script-src 'self'" + std::string(extraScriptSources) + "; style-src 'self' " +
         Sha256Source(ErrorPageStyle()) +
         "; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

}  // namespace

// The hash covers the exact bytes, so the text passed here must match the inline text that is
// sent, byte for byte.
std::string Sha256Source(std::string_view text) {
  system::EnsureSodiumReady();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return "'sha256-" + system::Base64({reinterpret_cast<const char*>(digest), sizeof digest}) + "'";
}

const std::string& PagePolicy() {
  // Built once, on first use, by a function-local static.
  static const std::string policy = Policy({});
  return policy;
}

std::string PolicyAllowingInlineScripts(std::initializer_list<std::string_view> scripts) {
  std::string sources;
  // Each hash gets a leading space so that it follows 'self' in the list of sources.
  for (std::string_view script : scripts) sources += " " + Sha256Source(script);
  return Policy(sources);
}

void AddBrowserProtectionHeaders(web::THttpReply& reply) {
  reply.SetHeader("X-Content-Type-Options", "nosniff");
  bool hasPolicy = false;
  // A policy the handler already set, whatever the case of the header name, is kept instead of the
  // default.
  for (const auto& [name, value] : reply.Headers) {
    hasPolicy = hasPolicy || text::EqualsIgnoreCase(name, kContentSecurityPolicyHeader);
  }
  if (!hasPolicy) reply.SetHeader(std::string(kContentSecurityPolicyHeader), PagePolicy());
  reply.SetHeader("X-Frame-Options", "DENY");
  reply.SetHeader("Referrer-Policy", "same-origin");
}

}  // namespace vintrel::dispatch
