#include "account/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace vintrel::account {

namespace {

// The terminal's settings while echo is off, so that a signal can put them
// back before the tool ends.
termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

void RestoreTerminalAndDie(int signalNumber) {
  if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Echo off for the guard's lifetime (and on Ctrl-C, SIGTERM, SIGHUP).
class TEchoOff {
 public:
  TEchoOff() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) throw std::runtime_error("cannot read the terminal's settings");
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signalNumber, RestoreTerminalAndDie);
    termios quiet = savedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    echoIsOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
      echoIsOff = 0;
      throw std::runtime_error("cannot switch the terminal's echo off");
    }
  }
  ~TEchoOff() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;
};

// One line of standard input without its line end ("\n" or "\r\n").
std::string ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line) && line.empty()) throw std::runtime_error("no password was given");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxPasswordBytes) {
    throw std::runtime_error("the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
  }
  return line;
}

std::string Prompt(const char* text) {
  std::cerr << text << std::flush;
  const TEchoOff quiet;
  return ReadLine();
}

}  // namespace

std::string ReadNewPassword() {
  std::string password;
  if (isatty(STDIN_FILENO)) {
    password = Prompt("New password: ");
    if (password.empty()) throw std::runtime_error("the password is empty");
    if (Prompt("Repeat the new password: ") != password) throw std::runtime_error("the two passwords differ");
  } else {
    password = ReadLine();
    if (password.empty()) throw std::runtime_error("the password is empty");
  }
  return password;
}

}  // namespace vintrel::account
