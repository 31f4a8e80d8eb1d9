/*
 * Runs the real program with a table of command lines and port and listen variables, and checks
 * each outcome. A case either ends by itself, with help, version or a refusal, or starts
 * listening; a running program is checked on both free ports and then stopped with SIGTERM. The
 * expected first line is read from stdout, or from stderr when the program refuses.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpTestClient.h"
#include "http/program/ProgramUnderTest.h"
#include "support/FreePorts.h"
#include "support/ScopedEnvironment.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// Replaces every occurrence of name. Each search resumes after the inserted value, so a value that
// contains name is not replaced again; for example, "--port={port}" with "8080" becomes
// "--port=8080".
std::string Replaced(std::string text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// What became of the program: the wait status once it ended by itself, or
// nothing once it has shown its start lines (or a start error).
std::optional<int> WaitForEndOrStart(TProgramUnderTest& program) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A zero wait only asks whether the program has already ended; it does not block.
    if (const std::optional<int> status = program.WaitForEnd(0s)) return status;
    const std::string output = program.Output();
    // The dashed line ends the start lines. An "Error: " line means the program reported a start
    // failure and is still running.
    if (output.find("---------------------\n") != std::string::npos || output.find("Error: ") != std::string::npos) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("the program neither ended nor started within 20 s: " + program.Output());
}

// The real program with a table of command lines: how it ends, what it
// prints first (stdout, or stderr when it refuses), whether it listened.
// {port} and {other} stand for two free ports.
TEST(ExecutableCommandLine, StartsOnlyOnAGoodCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> portVariable;    // VINTREL_PORT
    std::optional<std::string> listenVariable;  // VINTREL_LISTEN
    // The expected exit status: its own exit for cases that end by themselves, or the status after
    // SIGTERM when the program listens.
    int exitStatus;                             // after SIGTERM when it listens
    std::string firstLine;
    // Whether the program listens on the first free port.
    bool listens;                               // on {port}
  };
  const std::string version = std::string("vintrel ") + VINTREL_VERSION;
  const std::string started = "HTTP Server is active on port: {port}";
  // Placeholders are filled in arguments, in the port variable and in expected lines, but the
  // listen variable is passed unchanged.
  const Case cases[] = {
      {{"--help"}, {}, {}, 0, "Usage: vintrel [switch...]", false},
      {{"--port", "{port}", "-h"}, {}, {}, 0, "Usage: vintrel [switch...]", false},
      {{"--version"}, {}, {}, 0, version, false},
      {{"--no-such"}, {}, {}, 2, "vintrel: unknown switch '--no-such'", false},
      {{"--port", "{port}", "--prot", "8881"}, {}, {}, 2, "vintrel: unknown switch '--prot'", false},
      {{"--help", "--bad"}, {}, {}, 2, "vintrel: unknown switch '--bad'", false},
      {{"--port", "0"}, {}, {}, 2, "vintrel: --port: '0' is not a port number (1-65535)", false},
      {{"--port={port}", "--listen", "localhost"}, {}, {}, 2,
       "vintrel: --listen: 'localhost' is not a numeric IPv4 or IPv6 address (such as 0.0.0.0, 127.0.0.1 or ::)",
       false},
      {{}, "80.0", {}, 2, "vintrel: VINTREL_PORT: '80.0' is not a port number (1-65535)", false},
      {{"--port={port}", "--listen", "224.0.0.1"}, {}, {}, 2,
       "vintrel: --listen: '224.0.0.1' is a multicast address: no client can connect to it; give an address of "
       "this host (such as 0.0.0.0, 127.0.0.1 or ::)",
       false},
      {{"--port={port}", "--listen=fe80::1"}, {}, {}, 2,
       "vintrel: --listen: 'fe80::1' is a link-local address: add its interface as a zone, such as fe80::1%eth0",
       false},
      // The help that explains the variables wins over a bad one.
      {{"--help"}, "0", "255.255.255.255", 0, "Usage: vintrel [switch...]", false},
      {{"--version"}, "0", {}, 0, version, false},
      {{"--port={port}", "/MINIMIZE", "-minimize"}, {}, {}, 0, started, true},
      {{}, "{port}", "127.0.0.1", 0, started, true},
      {{"--port", "{port}"}, "{other}", "", 0, started, true},
  };
  // In the last row, --port beats VINTREL_PORT, so the program listens on the first port and the
  // second stays closed.
  const std::vector<unsigned short> ports = FreePorts(2);
  const auto filled = [&ports](std::string text) {
    return Replaced(Replaced(std::move(text), "{port}", std::to_string(ports[0])), "{other}",
                    std::to_string(ports[1]));
  };

  for (const Case& c : cases) {
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(filled(argument));
    const std::string label = ::testing::PrintToString(arguments) + " VINTREL_PORT=" +
                              c.portVariable.value_or("(unset)") + " VINTREL_LISTEN=" +
                              c.listenVariable.value_or("(unset)");
    const TScopedEnvironment portVariable(
        "VINTREL_PORT", c.portVariable ? std::optional<std::string>(filled(*c.portVariable)) : std::nullopt);
    const TScopedEnvironment listenVariable("VINTREL_LISTEN", c.listenVariable);

    TProgramUnderTest program("<html></html>", "", std::nullopt, arguments);
    std::optional<int> status = WaitForEndOrStart(program);
    // No wait status means WaitForEndOrStart saw the start lines or an error, so the program is
    // still running.
    const bool listened = !status.has_value();
    EXPECT_EQ(listened, c.listens) << label << "\n" << program.Output() << program.Errors();
    if (listened) {
      EXPECT_EQ(THttpTestClient(ports[0]).Get("/$/ping").Body, "Pong") << label;
      // An empty raw reply shows that nothing answered on the other port.
      EXPECT_EQ(THttpTestClient(ports[1]).SendRaw("GET /$/ping HTTP/1.1\r\n\r\n"), "") << label;
      program.Send(SIGTERM);
      // From here on the status holds a value either way, so the check below can read it.
      status = program.WaitForEnd(20s);
      ASSERT_TRUE(status.has_value()) << label << ": still running 20 s after SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << label << ": wait status " << *status;
    // A refusal prints nothing on stdout and names --help on stderr.
    if (c.exitStatus == 2) {
      EXPECT_EQ(program.Output(), "") << label;
      EXPECT_EQ(FirstLine(program.Errors()), filled(c.firstLine)) << label;
      EXPECT_NE(program.Errors().find("--help"), std::string::npos) << label;
    } else if (listened) {
      // After the warning about the missing database.
      EXPECT_NE(("\n" + program.Output()).find("\n" + filled(c.firstLine) + "\n"), std::string::npos) << label;
    } else {
      // Help and version print their line first on stdout.
      EXPECT_EQ(FirstLine(program.Output()), filled(c.firstLine)) << label;
    }
  }
}

}  // namespace
}  // namespace vintrel::testing
