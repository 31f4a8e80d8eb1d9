#pragma once

#include <string>

namespace vintrel::account {

// The longest password read (bytes); a longer one is refused, not cut.
constexpr std::size_t kMaxPasswordBytes = 1024;

// Reads a new password: from a terminal twice, without echo, and both must
// agree; otherwise one line of standard input (its line end removed).
// Throws std::runtime_error when they differ, when the password is empty or
// too long, or when nothing can be read. Never prints the password.
std::string ReadNewPassword();

}  // namespace vintrel::account
