#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vintrel::system {

// The system's text for an errno value ("Address already in use").
// Thread safety: any thread.
std::string ErrnoMessage(int error = errno);

// std::runtime_error with "<what>: " and the text of errno, or the text
// alone when `what` is empty.
std::runtime_error SystemError(std::string_view what = {});

}  // namespace vintrel::system
