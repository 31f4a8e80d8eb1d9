/*
 * Builds the program's real server controller inside a test. A temporary folder holds a web root
 * and a template folder, and the settings bind to loopback on port 0 with four worker threads.
 * Optional hooks adjust those settings, add routes, receive error lines and point each new session
 * at a chosen database file. A manual clock, kept as whole seconds in an atomic, is handed to the
 * controller, and the controller's own timeout pass is set a day apart, so sessions end only when
 * a test calls AdvanceAndRunTimeoutPass.
 */
#include "http/TestServer.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "session/UserSessionUnit.h"
#include "web/Application.h"

namespace vintrel::testing {

namespace {

// Only sessions whose data is a TIWUserSession are changed; others are left alone. Every parameter
// line that begins with "Database=" is rewritten in place to name the given file.
void PointAtDatabase(web::TIWApplication& session, const std::filesystem::path& file) {
  auto* data = dynamic_cast<session::TIWUserSession*>(session.Data());
  if (data == nullptr) return;
  for (std::string& line : data->sqlcon.Params()) {
    if (line.starts_with("Database=")) line = "Database=" + file.string();
  }
}

}  // namespace

// The clock holds only a count of seconds, so it starts from the present time passed through
// web::WholeSeconds.
TManualClock::TManualClock() : secondsSinceEpoch_(web::WholeSeconds(std::chrono::system_clock::now())) {}

std::chrono::system_clock::time_point TManualClock::Now() const {
  return std::chrono::system_clock::time_point(std::chrono::seconds(secondsSinceEpoch_.load()));
}

void TManualClock::Advance(std::chrono::seconds by) { secondsSinceEpoch_ += by.count(); }

web::TClock TManualClock::AsClock() {
  return [this] { return Now(); };
}

TTestServer::TTestServer(TTestServerOptions options)
    : webRoot_(root_.Path() / "wwwroot"), templateDir_(root_.Path() / "Templates") {
  std::filesystem::create_directories(webRoot_);
  std::filesystem::create_directories(templateDir_);

  dispatch::TServerSettings settings;
  settings.BindAddress = "127.0.0.1";
  settings.Port = 0;
  settings.ContentPath = webRoot_.string() + "/";
  settings.TemplateDir = templateDir_.string() + "/";
  settings.WorkerThreads = 4;
  if (options.AdjustSettings) options.AdjustSettings(settings);

  host::TServerControllerOptions controllerOptions;
  controllerOptions.AfterConfig = options.ExtraConfig;
  if (!options.DatabaseFile.empty()) {
    // The path is made absolute once, here, so a relative name keeps meaning the same file when
    // sessions start later.
    controllerOptions.AfterNewSession = [file = std::filesystem::absolute(options.DatabaseFile)](
                                            web::TIWApplication& session) { PointAtDatabase(session, file); };
  }
  controllerOptions.LogError = options.LogError;
  controllerOptions.Clock = clock_.AsClock();
  // Tests run the pass themselves; the thread's own pass never comes.
  controllerOptions.TimeoutPassInterval = std::chrono::hours(24);
  controller_ = std::make_unique<host::TIWServerController>(std::move(settings), std::move(controllerOptions));
  if (options.Listen) controller_->Server().Start();
}

TTestServer::~TTestServer() {
  // Resetting here stops the server before any member it uses, such as the clock, is destroyed.
  controller_.reset();
}

unsigned short TTestServer::Port() const { return controller_->Server().Port(); }

THttpTestClient TTestServer::Client() const {
  // Port 0 means the server is not listening. The in-process client then holds a reference to the
  // server, so it must not outlive this object.
  if (Port() != 0) return THttpTestClient(Port());
  host::TServer& server = controller_->Server();
  return THttpTestClient([&server](std::string_view bytes) { return server.Exchange(bytes); });
}

void TTestServer::WriteWebFile(std::string_view relativePath, std::string_view content) const {
  const std::filesystem::path file = webRoot_ / std::filesystem::path(relativePath);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

// Returns the count from EndTimedOutSessions, after the clock has moved.
std::size_t TTestServer::AdvanceAndRunTimeoutPass(std::chrono::seconds by) {
  clock_.Advance(by);
  return controller_->Server().Sessions().EndTimedOutSessions();
}

}  // namespace vintrel::testing
