/*
 * Tests password hashing in the Argon2id encoded form. A hash made with the default or given costs
 * parses back with its costs and verifies only the same password bytes. The parser accepts only
 * the exact encoded text, and SecretsEqual compares whole byte strings.
 */
#include "password/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

namespace vintrel::password {
namespace {

// libsodium's smallest limits keep the tests fast; the form is the same.
constexpr THashCost kCheap{1, 8192};

// Salt and hash parts of the lengths the parser accepts. Encoded builds texts around them, so each
// refused case below changes just one part.
constexpr const char* kSalt = "c29tZXNhbHRzb21lc2FsdA";                        // 22 characters
constexpr const char* kHash = "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY";  // 43 characters

std::string Encoded(const std::string& head, const std::string& salt = kSalt, const std::string& hash = kHash) {
  return head + "$" + salt + "$" + hash;
}

TEST(PasswordHashTest, HashesInTheEncodedFormAndVerifies) {
  const std::string hash = HashPassword("pa ss&wörd");
  const auto params = ParseArgon2idHash(hash);
  ASSERT_TRUE(params) << hash;
  // The default costs read back from the text: 65536 KiB of memory, two passes and one lane.
  EXPECT_EQ(params->memoryKiB, 65536u);
  EXPECT_EQ(params->passes, 2u);
  EXPECT_EQ(params->lanes, 1u);
  EXPECT_TRUE(VerifyPasswordHash("pa ss&wörd", hash));
  EXPECT_FALSE(VerifyPasswordHash("pa ss&word", hash));
  EXPECT_FALSE(VerifyPasswordHash("", hash));

  // The cheap costs go into the encoded text, and VerifyPasswordHash is given no costs of its own.
  const std::string again = HashPassword("pa ss&wörd", kCheap);
  EXPECT_NE(again, HashPassword("pa ss&wörd", kCheap)) << "every hash has its own salt";
  EXPECT_TRUE(VerifyPasswordHash("pa ss&wörd", again));
  // A NUL inside the password is part of it.
  const std::string withNul("a\0b", 3);
  const std::string nulHash = HashPassword(withNul, kCheap);
  EXPECT_TRUE(VerifyPasswordHash(withNul, nulHash));
  // "a" alone, the bytes before the NUL, must not verify.
  EXPECT_FALSE(VerifyPasswordHash("a", nulHash));
}

TEST(PasswordHashTest, OnlyTheExactEncodedFormCountsAsAHash) {
  const std::string valid = Encoded("$argon2id$v=19$m=65536,t=2,p=1");
  ASSERT_TRUE(ParseArgon2idHash(valid));
  EXPECT_TRUE(ParseArgon2idHash(Encoded("$argon2id$v=19$m=8,t=1,p=4")));

  // The refused texts are: other Argon2 variants and another scheme; version 16 or no version; a
  // leading zero, zero memory, a signed or overflowing number; parameters out of order; a salt one
  // character short; a hash one character short, one too long, or holding '-'; a trailing '$' or
  // newline, a leading blank; and texts cut short.
  const std::string notHashes[] = {
      "",
      "s3cret",
      Encoded("$argon2i$v=19$m=65536,t=2,p=1"),
      Encoded("$argon2d$v=19$m=65536,t=2,p=1"),
      "$2y$10$abcdefghijklmnopqrstuuJ1bUJp2N1Iu3lFX4JRmH4ZyH9xW1i2",
      Encoded("$argon2id$v=16$m=65536,t=2,p=1"),
      Encoded("$argon2id$m=65536,t=2,p=1"),
      Encoded("$argon2id$v=19$m=065536,t=2,p=1"),
      Encoded("$argon2id$v=19$m=0,t=2,p=1"),
      Encoded("$argon2id$v=19$m=65536,t=-2,p=1"),
      Encoded("$argon2id$v=19$t=2,m=65536,p=1"),
      Encoded("$argon2id$v=19$m=99999999999999999999999,t=2,p=1"),
      Encoded("$argon2id$v=19$m=65536,t=2,p=1", std::string(kSalt).substr(1)),
      Encoded("$argon2id$v=19$m=65536,t=2,p=1", kSalt, std::string(kHash).substr(1)),
      Encoded("$argon2id$v=19$m=65536,t=2,p=1", kSalt, std::string(kHash) + "A"),
      Encoded("$argon2id$v=19$m=65536,t=2,p=1", kSalt, std::string(kHash).substr(1) + "-"),
      valid + "$",
      valid + "\n",
      " " + valid,
      valid.substr(0, valid.size() - 10),
      valid.substr(0, valid.find('$', 20)),
  };
  for (const auto& text : notHashes) EXPECT_FALSE(ParseArgon2idHash(text)) << text;
}

// Length, letter case and bytes after an embedded NUL all count. Only two empty texts are equal
// when one side is empty.
TEST(PasswordHashTest, SecretsEqualComparesWholeTexts) {
  EXPECT_TRUE(SecretsEqual("", ""));
  EXPECT_TRUE(SecretsEqual("s3cret", "s3cret"));
  EXPECT_FALSE(SecretsEqual("s3cret", "s3cret "));
  EXPECT_FALSE(SecretsEqual("S3cret", "s3cret"));
  EXPECT_FALSE(SecretsEqual("", "s3cret"));
  EXPECT_FALSE(SecretsEqual(std::string("a\0b", 3), "a"));
}

}  // namespace
}  // namespace vintrel::password
