#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "host/ServerController.h"

namespace {

// Blocks SIGINT and SIGTERM in every thread (the server's threads inherit
// the mask) and returns when one of them arrives.
void WaitForStopSignal(const sigset_t& stopSignals) {
  int signal = 0;
  sigwait(&stopSignals, &signal);
}

}  // namespace

int main() {
  // A shell may start us with SIGINT ignored (background job); sigwait only
  // sees signals that are not ignored.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  auto log = [](const std::string& line) { std::cout << line << std::endl; };
  try {
    vintrel::host::TServerControllerOptions options;
    options.Log = log;
    vintrel::host::TIWServerController controller(vintrel::web::DefaultServerSettings(), options);
    try {
      controller.Server().Start();
      log("HTTP Server is active on port: " + std::to_string(controller.Server().Port()));
      log("");
      log("---------------------");
      log("");
    } catch (const std::exception& error) {
      // Without a listener the program still runs until it is told to stop.
      log(std::string("Error: ") + error.what());
    }
    WaitForStopSignal(stopSignals);
    controller.Server().Stop();
  } catch (const std::exception& error) {
    log(std::string("Error: ") + error.what());
    return 1;
  }
  return 0;
}
