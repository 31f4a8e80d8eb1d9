#include "console/CommandLineSwitches.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "console/ListenAddress.h"
#include "text/TextUtil.h"

namespace vintrel::console {
namespace {

using text::EqualsIgnoreCase;

// A window switch: "-" or "/" and the name in any case, as the window has
// always taken them.
bool IsWindowSwitch(std::string_view argument, std::string_view name) {
  return argument.size() > 1 && (argument.front() == '-' || argument.front() == '/') &&
         EqualsIgnoreCase(argument.substr(1), name);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// source: the switch or variable the text came from, for the message.
unsigned short ParsePort(std::string_view text, std::string_view source) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < 1 || value > std::numeric_limits<unsigned short>::max()) {
    throw ECommandLineError(std::string(source) + ": " + Quoted(text) + " is not a port number (1-65535)");
  }
  return static_cast<unsigned short>(value);
}

std::string ParseListenAddress(std::string_view text, std::string_view source) {
  if (const std::optional<std::string> problem = ListenAddressProblem(text)) {
    throw ECommandLineError(std::string(source) + ": " + *problem);
  }
  return std::string(text);
}

// Reads the arguments one by one; a switch that takes a value takes the
// text after "=" or else the next argument.
class TArgumentReader {
 public:
  explicit TArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool AtEnd() const { return next_ == arguments_.size(); }

  // Moves to the next argument and returns it whole.
  std::string_view Take() { return arguments_[next_++]; }

  // When `argument` is the long switch `name` ("--port" or "--port=..."),
  // returns its value; nothing when it is another argument.
  std::optional<std::string_view> ValueOf(std::string_view argument, std::string_view name) {
    if (!argument.starts_with(name)) return std::nullopt;
    const std::string_view rest = argument.substr(name.size());
    if (rest.starts_with('=')) return rest.substr(1);
    if (!rest.empty()) return std::nullopt;
    if (AtEnd()) throw ECommandLineError(std::string(name) + " needs a value");
    return Take();
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
};

// The value of an environment variable that is set and not empty.
std::optional<std::string> Variable(const TEnvironmentLookup& environment, const char* name) {
  if (!environment) return std::nullopt;
  std::optional<std::string> value = environment(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

TCommandLineSwitches ParseCommandLineSwitches(const std::vector<std::string>& arguments,
                                              const TEnvironmentLookup& environment) {
  TCommandLineSwitches switches;
  TArgumentReader reader(arguments);
  while (!reader.AtEnd()) {
    const std::string_view argument = reader.Take();
    if (IsWindowSwitch(argument, "LaunchBrowser")) {
      switches.LaunchBrowser = true;
    } else if (IsWindowSwitch(argument, "Minimize")) {
      switches.Minimize = true;
    } else if (argument == "-h" || argument == "--help") {
      switches.ShowHelp = true;
    } else if (argument == "--version") {
      switches.ShowVersion = true;
    } else if (const auto port = reader.ValueOf(argument, "--port")) {
      switches.Port = ParsePort(*port, "--port");
    } else if (const auto address = reader.ValueOf(argument, "--listen")) {
      switches.ListenAddress = ParseListenAddress(*address, "--listen");
    } else if (const auto proxies = reader.ValueOf(argument, "--trusted-proxies")) {
      switches.TrustedProxies = std::string(*proxies);
      switches.TrustedProxiesSource = "--trusted-proxies";
    } else if (const auto clients = reader.ValueOf(argument, "--metrics-clients")) {
      switches.MetricsClients = std::string(*clients);
      switches.MetricsClientsSource = "--metrics-clients";
    } else if (argument.starts_with('-') || argument.starts_with('/')) {
      throw ECommandLineError("unknown switch " + Quoted(argument));
    } else {
      throw ECommandLineError("unexpected argument " + Quoted(argument) + ": the program takes switches only");
    }
  }
  // The answer to --help or --version needs nothing of the environment: a
  // bad variable must not hide the help that explains it.
  if (switches.ShowHelp || switches.ShowVersion) return switches;
  if (!switches.Port) {
    if (const auto port = Variable(environment, kPortVariable)) switches.Port = ParsePort(*port, kPortVariable);
  }
  if (!switches.ListenAddress) {
    if (const auto address = Variable(environment, kListenVariable)) {
      switches.ListenAddress = ParseListenAddress(*address, kListenVariable);
    }
  }
  if (!switches.TrustedProxies) {
    if (const auto proxies = Variable(environment, kTrustedProxiesVariable)) {
      switches.TrustedProxies = *proxies;
      switches.TrustedProxiesSource = kTrustedProxiesVariable;
    }
  }
  if (!switches.MetricsClients) {
    if (const auto clients = Variable(environment, kMetricsClientsVariable)) {
      switches.MetricsClients = *clients;
      switches.MetricsClientsSource = kMetricsClientsVariable;
    }
  }
  return switches;
}

TCommandLineSwitches ParseCommandLineSwitches(int argc, const char* const argv[]) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return ParseCommandLineSwitches(arguments, [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace vintrel::console
