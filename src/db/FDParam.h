#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vintrel::db {

// A value bound to a "?" placeholder of a statement. Request values always
// travel this way, never as SQL text.
using TFDParam = std::variant<std::monostate, std::int64_t, double, std::string>;
using TFDParams = std::vector<TFDParam>;

}  // namespace vintrel::db
