#pragma once

#include <functional>
#include <string>

#include <boost/asio/io_context.hpp>

namespace vintrel::engine {

// Runs `io` on the calling thread until it is stopped or out of work. An
// exception that escapes a handler (out of memory while a reply is made or
// sent) is logged, one line for each, and the thread goes back to the loop:
// the failed request's connection closes, and neither the thread nor the
// process ends with it.
// Thread safety: any number of threads may run the same io_context.
void RunIoLoop(boost::asio::io_context& io, const std::function<void(const std::string&)>& log) noexcept;

}  // namespace vintrel::engine
