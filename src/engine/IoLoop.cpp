#include "engine/IoLoop.h"

#include <exception>

namespace vintrel::engine {

namespace {

void LogEscaped(const std::function<void(const std::string&)>& log, const char* what) noexcept {
  if (!log) return;
  try {
    log(std::string("Error: a request ended outside its error reply: ") + what);
  } catch (...) {
    // Nothing left to tell it with.
  }
}

}  // namespace

void RunIoLoop(boost::asio::io_context& io, const std::function<void(const std::string&)>& log) noexcept {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& error) {
      LogEscaped(log, error.what());
    } catch (...) {
      LogEscaped(log, "unknown exception");
    }
    // Asio lets a thread whose run() threw call it again at once.
  }
}

}  // namespace vintrel::engine
