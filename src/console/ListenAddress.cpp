#include "console/ListenAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string>

namespace vintrel::console {

std::optional<TListenAddressKind> ParseListenAddressKind(std::string_view text) {
  const std::string terminated(text);
  // inet_pton stops at a NUL: "127.0.0.1\0junk" must not pass.
  if (terminated.find('\0') != std::string::npos) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  TListenAddressKind address;
  if (::inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1) {
    address.IsUnspecified = std::all_of(bytes.begin(), bytes.begin() + 4, [](unsigned char b) { return b == 0; });
    return address;
  }
  if (::inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1) {
    address.IsV6 = true;
    address.IsUnspecified = std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
    return address;
  }
  return std::nullopt;
}

}  // namespace vintrel::console
