/*
 * Checks how the host sets up its server. A test server registers exactly the four program
 * documents in a locked table. A second controller on an occupied port reports the system's error
 * and still stops, while the first server keeps answering.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/ServerController.h"
#include "http/TestServer.h"

namespace vintrel::testing {
namespace {

TEST(Host, ProgramDocumentsAreRegisteredAndTheTableLocked) {
  TTestServer server;
  const web::THandlers& handlers = server.Server().Handlers();
  EXPECT_EQ(handlers.Count(), 4u);
  EXPECT_TRUE(handlers.Locked());
  for (const char* document : {"Login.php", "GridData.php", "TreeData.php", "History.php"}) {
    const web::TContentBase* handler = handlers.Find(std::string("/") + document);
    ASSERT_NE(handler, nullptr) << document;
    EXPECT_EQ(handler->Path(), document);
    // None of the four needs a file behind its path.
    EXPECT_FALSE(handler->FileMustExist);
  }
}

TEST(Host, TakenPortIsReportedAndTheServerStillStops) {
  TTestServerOptions options;
  options.Listen = true;
  TTestServer running(std::move(options));
  dispatch::TServerSettings settings;
  settings.BindAddress = "127.0.0.1";
  settings.Port = running.Port();
  host::TIWServerController second(settings);
  try {
    second.Server().Start();
    ADD_FAILURE() << "listened on a taken port";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Address already in use");
  }
  // Stop must still work after a failed Start, and the running server must be unaffected.
  second.Server().Stop();
  EXPECT_EQ(running.Client().Get("/$/ping").Body, "Pong");
}

}  // namespace
}  // namespace vintrel::testing
