/*
 * Tests the splitting of "host:port" text. It splits at the last colon, strips and notes brackets,
 * and accepts only plain decimal ports from 1 to 65535.
 */
#include "text/HostPort.h"

#include <gtest/gtest.h>

#include <string>

namespace vintrel::text {
namespace {

TEST(HostPort, SplitsAtTheLastColonAndTakesBracketedHosts) {
  const struct {
    std::string text;
    std::string host;
    unsigned short port;
    bool bracketed;
  } cases[] = {
      {"127.0.0.1:9001", "127.0.0.1", 9001, false},
      {"node-2.example.org:1", "node-2.example.org", 1, false},
      {"[::1]:65535", "::1", 65535, true},
      {"::1:9001", "::1", 9001, false},  // unbracketed: the last colon splits; the caller judges the host
  };
  for (const auto& c : cases) {
    const auto parsed = SplitHostPort(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->Host, c.host) << c.text;
    EXPECT_EQ(parsed->Port, c.port) << c.text;
    EXPECT_EQ(parsed->Bracketed, c.bracketed) << c.text;
  }
}

TEST(HostPort, RefusesAMissingPartOrAPortOutOfRange) {
  // The refused texts are: an empty host or port, ports 0 and 65536, a sign, a trailing character
  // or leading blank in the port, an unclosed bracket, empty brackets, text between ']' and the
  // colon, a stray ']', and a '[' inside brackets.
  for (const std::string text : {"", "host", ":9001", "host:", "host:0", "host:65536", "host:+80", "host:80x",
                                 "host: 80", "[::1:9001", "[]:9001", "[::1]x:9001", "a]b:1", "[a[b]:1"}) {
    EXPECT_FALSE(SplitHostPort(text)) << text;
  }
}

}  // namespace
}  // namespace vintrel::text
