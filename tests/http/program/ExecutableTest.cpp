/*
 * Starts the real program in a temporary folder of its own and checks it from outside: it serves
 * its web root and ends with status 0 on SIGTERM, prints and logs a warning when its database is
 * missing or empty, listens on a link-local IPv6 address given with its zone, stops with status 2
 * on a bad proxy variable before starting, and ends with status 1 when its port is taken. Each
 * test takes its own free port and reads the program's stdout through TProgramUnderTest, whose
 * destructor kills a program that still runs.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "http/HttpTestClient.h"
#include "http/program/ProgramUnderTest.h"
#include "support/FreePorts.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"
#include "support/WholeFile.h"

namespace vintrel::testing {
namespace {

TEST(Executable, ServesItsWebRootAndStopsInOrderOnSigterm) {
  const unsigned short port = FreePort();
  TProgramUnderTest program("<html>copied front end</html>", "", std::nullopt, TProgramUnderTest::OnPort(port));
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  // No demo password is given, so no database exists and a missing-database warning comes first;
  // hence ends_with rather than equality with the start lines.
  EXPECT_TRUE(program.Output().ends_with(TProgramUnderTest::StartLines(port))) << program.Output();

  THttpTestClient browser(port);
  const THttpResponse index = browser.StartSession();
  EXPECT_EQ(index.Status, 200);
  EXPECT_EQ(index.Body, "<html>copied front end</html>");
  EXPECT_FALSE(browser.SessionId().empty());

  program.Send(SIGTERM);
  // On a timeout WaitForEnd returns nothing and leaves the process to the destructor, which kills
  // it.
  const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "the program still ran 20 s after SIGTERM";
  // Status 0 means the program returned normally from its signal handling; a kill by signal would
  // fail WIFEXITED.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

// A missing or empty database makes every sign-in fail: the program says so
// at start, on stdout (no terminal) and in its log file, with the command
// that makes a demo database there.
TEST(Executable, WarnsAtStartWhenItsDatabaseIsMissingOrEmpty) {
  namespace fs = std::filesystem;
  const struct {
    const char* Kind;
    std::function<void(const fs::path&)> Prepare;
    std::string State;  // empty: no warning
  } cases[] = {
      {"no folder", [](const fs::path&) {}, "and its folder are missing"},
      {"no file", [](const fs::path& folder) { fs::create_directory(folder / "DataBase"); }, "is missing"},
      {"empty file",
       [](const fs::path& folder) {
         fs::create_directory(folder / "DataBase");
         std::ofstream(folder / "DataBase" / "Mydata.db3").close();
       },
       "is empty"},
      {"content",
       [](const fs::path& folder) {
         fs::create_directory(folder / "DataBase");
         std::ofstream(folder / "DataBase" / "Mydata.db3") << "x";
       },
       ""},
  };
  // Each case starts a fresh program in a fresh folder, so one case's files never reach the next.
  for (const auto& c : cases) {
    const unsigned short port = FreePort();
    // Prepare runs before the fork, so the program sees the prepared folder at its very first
    // check.
    TProgramUnderTest program("<html></html>", "", std::nullopt, TProgramUnderTest::OnPort(port), c.Prepare);
    ASSERT_TRUE(program.WaitForStart()) << c.Kind << ": " << program.Output();
    if (c.State.empty()) {
      // With content in the file, stdout holds only the start lines and no log file is made.
      EXPECT_EQ(program.Output(), TProgramUnderTest::StartLines(port)) << c.Kind;
      EXPECT_FALSE(fs::exists(program.Folder() / "vintrel.log")) << c.Kind;
      continue;
    }
    // DatabasePath names folder/DataBase/Mydata.db3 whether or not it exists.
    const std::string database = program.DatabasePath();
    std::string warning = "Warning: the database " + database + " " + c.State +
                          ": every sign-in fails until it holds the tables. Make a demo database with: ";
    // Only the "no folder" state starts with "and", so only that case adds "mkdir
    // <folder>/DataBase && " before the maker command.
    if (c.State.starts_with("and")) warning += "mkdir " + (program.Folder() / "DataBase").string() + " && ";
    warning += "vintrel-make-demo-db " + database;
    EXPECT_EQ(program.Output(), warning + "\n" + TProgramUnderTest::StartLines(port)) << c.Kind;
    // The log file is UTF-16LE: its ASCII text is every other byte.
    const std::string logBytes = ReadWholeFile(program.Folder() / "vintrel.log");
    std::string logText;
    for (std::size_t i = 0; i < logBytes.size(); i += 2) logText += logBytes[i];
    // The line is searched for rather than compared, since the log may hold more than the warning;
    // it must end with CRLF.
    EXPECT_NE(logText.find(" " + warning + "\r\n"), std::string::npos) << c.Kind << ": " << logText;
  }
}

// A link-local address binds with its zone (the interface's name) and takes
// connections through it.
TEST(Executable, ListensOnALinkLocalAddressWithItsZone) {
  std::string address;
  std::string zone;
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  // The address.empty() test ends the walk at the first link-local IPv6 address found.
  for (const ifaddrs* entry = interfaces; entry != nullptr && address.empty(); entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
    const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
    if (!IN6_IS_ADDR_LINKLOCAL(&ipv6->sin6_addr)) continue;
    char text[INET6_ADDRSTRLEN];
    ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
    address = text;
    // The interface name is the zone passed to --listen, e.g. "fe80::1%eth0".
    zone = entry->ifa_name;
  }
  ::freeifaddrs(interfaces);
  if (address.empty()) GTEST_SKIP() << "this host has no link-local IPv6 address";

  const unsigned short port = FreePort();
  TProgramUnderTest program("<html></html>", "", std::nullopt,
                            {"--port", std::to_string(port), "--listen", address + "%" + zone});
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  ASSERT_TRUE(program.Output().ends_with(TProgramUnderTest::StartLines(port))) << program.Output();

  const int client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_in6 server{};
  server.sin6_family = AF_INET6;
  server.sin6_port = htons(port);
  ::inet_pton(AF_INET6, address.c_str(), &server.sin6_addr);
  // A link-local address alone does not say which interface to use; the scope id from the zone
  // name does.
  server.sin6_scope_id = ::if_nametoindex(zone.c_str());
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0) << std::strerror(errno);
  const std::string request = "GET /$/ping HTTP/1.1\r\nHost: x\r\n\r\n";
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
  ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string reply;
  char buffer[4096];
  // Reads until recv returns 0 or fails, so the whole reply is gathered only once the program
  // closes the connection.
  for (ssize_t got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
  ::close(client);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
  // The ping route answers with a body of "Pong".
  EXPECT_TRUE(reply.ends_with("Pong")) << reply;
}

TEST(Executable, ABadTrustedProxyListStopsItBeforeAnythingStarts) {
  TTempFolder folder;
  // The first range is valid; the second has prefix 33, above the 32 bits of IPv4, so the error
  // names it.
  const TScopedEnvironment trusted("VINTREL_TRUSTED_PROXIES", "127.0.0.0/8,10.1.0.0/33");
  const TRunResult run = RunTool(folder, VINTREL_SERVER_BINARY, {});
  // Status 2 and an empty stdout show the program stopped before showing any start lines.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "vintrel: VINTREL_TRUSTED_PROXIES: '10.1.0.0/33' has a bad prefix length: it must be a number from 0 to 32\n"
            "Try 'vintrel --help' for the switches and variables it reads.\n");
  EXPECT_EQ(run.out, "");
}

// Without a terminal (a service) nobody can close the window of a failed
// start: the program ends with status 1, so that the service manager can
// restart it.
TEST(Executable, EndsWithStatusOneWhenItsPortIsTakenWithoutATerminal) {
  // A port that this socket holds for the whole test.
  const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taker, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so bind lets the kernel pick one; getsockname then reads it back.
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taker, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taker, 1), 0);
  // Binding on every IPv4 address makes the program's own bind to that port fail.
  ASSERT_EQ(::getsockname(taker, reinterpret_cast<sockaddr*>(&address), &length), 0);

  TProgramUnderTest program("<html>front end</html>", "", std::nullopt,
                            TProgramUnderTest::OnPort(ntohs(address.sin_port)));
  // WaitForStart is skipped: the program is expected to end on its own after the error.
  const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(20));
  ::close(taker);
  ASSERT_TRUE(status.has_value()) << "the program still ran 20 s after a failed start: " << program.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_NE(program.Output().find("Error: Address already in use\n"), std::string::npos) << program.Output();
}

}  // namespace
}  // namespace vintrel::testing
