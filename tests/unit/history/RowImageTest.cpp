/*
 * Tests that a row image, a list of named stored values, survives EncodeImage and DecodeImage with
 * each value's type and bytes, and that DecodeImage throws EDamagedImage on a cut or altered
 * encoding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "history/RowImage.h"

namespace vintrel::history {
namespace {

// Fields not given stay zero or empty, so each value sets only the field its type uses.
TStoredValue Value(TStoredValue::EType type, std::int64_t integer = 0, double real = 0, std::string bytes = {}) {
  TStoredValue value;
  value.type = type;
  value.integer = integer;
  value.real = real;
  value.bytes = std::move(bytes);
  return value;
}

// Every value comes back with its type and exact bytes.
TEST(RowImage, EveryValueComesBackExactly) {
  using EType = TStoredValue::EType;
  // The names include an empty one and a non-ASCII one; the text holds a NUL, a quote and a
  // backslash, with its length of 5 given so the NUL is kept.
  const TRowImage image = {
      {"codeID", Value(EType::Text, 0, 0, "C001")},
      {"", Value(EType::Text)},
      {"名前", Value(EType::Text, 0, 0, std::string("a\0b\"\\", 5))},
      {"price", Value(EType::Real, 0, 0.1)},
      {"negativeZero", Value(EType::Real, 0, -0.0)},
      {"infinity", Value(EType::Real, 0, std::numeric_limits<double>::infinity())},
      {"stock", Value(EType::Integer, std::numeric_limits<std::int64_t>::min())},
      {"code as number", Value(EType::Integer, 7)},
      {"raw", Value(EType::Blob, 0, 0, std::string("\x00\xff", 2))},
      {"empty blob", Value(EType::Blob)},
      {"missing", Value(EType::Null)},
  };
  const TRowImage back = DecodeImage(EncodeImage(image));
  ASSERT_EQ(back.size(), image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    EXPECT_EQ(back[i].name, image[i].name);
    EXPECT_TRUE(back[i].value.SameAs(image[i].value)) << image[i].name;
  }
  // -0.0 compares equal to 0.0, so only signbit shows that entry 4, negativeZero, kept its sign.
  EXPECT_TRUE(std::signbit(back[4].value.real));
  // Same value, other type: not the same.
  EXPECT_FALSE(Value(EType::Integer, 7).SameAs(Value(EType::Real, 0, 7.0)));
  EXPECT_FALSE(Value(EType::Text, 0, 0, "7").SameAs(Value(EType::Blob, 0, 0, "7")));
}

TEST(RowImage, ADamagedImageIsRefused) {
  const std::string encoded = EncodeImage({{"name", Value(TStoredValue::EType::Text, 0, 0, "value")}});
  // Every proper prefix, the empty string included, must be refused rather than read short.
  for (std::size_t cut = 0; cut < encoded.size(); ++cut) {
    EXPECT_THROW(DecodeImage(encoded.substr(0, cut)), EDamagedImage) << cut;
  }
  std::string badType = encoded;
  // Byte 8 of the encoding is overwritten with 9, which must make the decoder refuse the image.
  badType[4 + 4] = 9;
  EXPECT_THROW(DecodeImage(badType), EDamagedImage);
}

}  // namespace
}  // namespace vintrel::history
