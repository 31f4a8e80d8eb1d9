#pragma once

#include <string>
#include <string_view>

namespace vintrel::handlers {

// Appends text as a JSON string, quotes included. Escapes the double quote,
// the backslash and every control character below U+0020 (the short forms
// \t \n \f \r where JSON has one, else \u00XX in upper-case hex); "/" and
// everything beyond ASCII pass unchanged, since replies travel as UTF-8.
// Shared by the tree and the grid text so both are valid JSON for any value.
// Thread safety: a pure function, callable from any thread.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace vintrel::handlers
