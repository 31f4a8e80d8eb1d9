#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vintrel::staticfiles {

// "Sun, 06 Nov 1994 08:49:37 GMT" (IMF-fixdate, always GMT).
// Thread safety: pure functions; any thread.
std::string FormatHttpDate(std::time_t t);

// Accepts the three HTTP date forms: IMF-fixdate, RFC 850
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
// nullopt for anything else.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace vintrel::staticfiles
