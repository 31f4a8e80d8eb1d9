// The browser opener and the clipboard, run against fake helper programs
// in a PATH of their own.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "console/BrowserLauncher.h"
#include "console/ChildProcesses.h"
#include "console/Clipboard.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WholeFile.h"

namespace vintrel::console {
namespace {

namespace fs = std::filesystem;

// The address handed to both the browser opener and the clipboard tests.
const std::string kAddress = "http://127.0.0.1:8888/$/start";

using testing::TScopedEnvironment;

// A folder of fake helper programs that record what they were given.
class HelperPrograms : public ::testing::Test {
 protected:
  // Each test gets an empty bin folder; PATH is then pointed at it so only the recorders added
  // there can be found.
  void SetUp() override { fs::create_directory(folder_ / "bin"); }

  // A program that writes its first argument and then its stdin to
  // <name>.out beside the bin folder.
  void AddRecorder(const std::string& name) {
    fs::path program = folder_ / "bin" / name;
    // The script sets its own PATH so printf, cat and mv are still found, since the test's PATH
    // holds only bin. It writes the first argument and "|", then stdin, to a .tmp file and renames
    // it, so Recorded never sees a half-written file. For example, xdg-open given kAddress with
    // empty stdin records kAddress + "|".
    std::ofstream(program) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s|' \"$1\" > \"" << Output(name).string() << ".tmp\"\n"
                           << "cat >> \"" << Output(name).string() << ".tmp\"\n"
                           << "mv \"" << Output(name).string() << ".tmp\" \"" << Output(name).string() << "\"\n";
    // Makes the script executable for its owner.
    fs::permissions(program, fs::perms::owner_all);
  }
  fs::path Output(const std::string& name) const { return folder_ / (name + ".out"); }
  std::string Bin() const { return (folder_ / "bin").string(); }

  // What the recorder wrote, once it has finished (generous wait: the
  // machine is shared).
  std::string Recorded(const std::string& name, TChildProcesses& children) {
    // Polls for up to 30 seconds, reaping finished children on each pass so the helpers that ran
    // do not linger.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(Output(name)) && std::chrono::steady_clock::now() < deadline) {
      children.ReapFinished();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return testing::ReadWholeFile(Output(name));
  }

  const testing::TTempFolder temp_;
  // Initialized from temp_, which works only because temp_ is declared first.
  const fs::path folder_ = temp_.Path();
};

TEST_F(HelperPrograms, BrowserOpenerGetsTheAddressAsOneArgument) {
  AddRecorder("xdg-open");
  TScopedEnvironment path("PATH", Bin());
  TChildProcesses children;
  EXPECT_EQ(OpenInBrowser(children, kAddress), "Opening " + kAddress + " in the browser (xdg-open).");
  EXPECT_EQ(Recorded("xdg-open", children), kAddress + "|");
}

TEST_F(HelperPrograms, BrowserFallsBackToSensibleBrowserThenSaysNoneExists) {
  TChildProcesses children;
  {
    TScopedEnvironment path("PATH", Bin());
    // bin is still empty, so no opener is found, and the message names both programs tried.
    EXPECT_EQ(OpenInBrowser(children, kAddress),
              "No browser opener found (xdg-open, sensible-browser): open " + kAddress + " in a browser yourself.");
  }
  AddRecorder("sensible-browser");
  // The new PATH scope starts after sensible-browser exists; xdg-open is still missing, so the
  // fallback is taken.
  TScopedEnvironment path("PATH", Bin());
  EXPECT_EQ(OpenInBrowser(children, kAddress), "Opening " + kAddress + " in the browser (sensible-browser).");
  EXPECT_EQ(Recorded("sensible-browser", children), kAddress + "|");
}

TEST(Clipboard, Osc52SequenceCarriesTheTextInBase64) {
  // The sequence is ESC ]52;c; then the base64 of the text, then BEL; empty text gives an empty
  // payload.
  EXPECT_EQ(Osc52CopySequence(kAddress), "\x1b]52;c;aHR0cDovLzEyNy4wLjAuMTo4ODg4LyQvc3RhcnQ=\x07");
  EXPECT_EQ(Osc52CopySequence(""), "\x1b]52;c;\x07");
}

TEST_F(HelperPrograms, CopyWritesTheEscapeToTheTerminalAndFeedsXclipUnderX) {
  AddRecorder("xclip");
  TScopedEnvironment path("PATH", Bin());
  TScopedEnvironment display("DISPLAY", ":0");
  TScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  int terminal[2];
  // A socket pair stands in for the terminal: one end goes to CopyToClipboard and the other is
  // read back.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, terminal), 0);

  TChildProcesses children;
  EXPECT_EQ(CopyToClipboard(children, kAddress, terminal[0]),
            "Copied " + kAddress + " to the clipboard (terminal, xclip).");
  char received[200];
  // MSG_DONTWAIT keeps the test from blocking if nothing was written; recv then returns -1.
  ssize_t length = ::recv(terminal[1], received, sizeof received, MSG_DONTWAIT);
  // A negative or zero length becomes an empty string, which fails the comparison instead of
  // reading garbage.
  EXPECT_EQ(std::string(received, length > 0 ? length : 0), Osc52CopySequence(kAddress));
  // xclip receives "-selection" as its first argument and the address on stdin.
  EXPECT_EQ(Recorded("xclip", children), "-selection|" + kAddress);
  ::close(terminal[0]);
  ::close(terminal[1]);
}

TEST_F(HelperPrograms, CopyWithoutTerminalOrDesktopSaysItCannot) {
  AddRecorder("xclip");
  TScopedEnvironment path("PATH", Bin());
  // Without DISPLAY or WAYLAND_DISPLAY, no clipboard tool is used even though xclip exists.
  TScopedEnvironment display("DISPLAY", std::nullopt);  // xclip exists but has no X server to talk to
  TScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  TChildProcesses children;
  // A descriptor of -1 means there is no terminal to write the escape sequence to.
  EXPECT_EQ(CopyToClipboard(children, kAddress, -1),
            "Cannot copy: no terminal and no clipboard tool (wl-copy, xclip, xsel).");
  // No helper process was started.
  EXPECT_EQ(children.RunningCount(), 0u);
}

}  // namespace
}  // namespace vintrel::console
