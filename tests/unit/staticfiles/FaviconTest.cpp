/*
 * Tests the favicon handler. Without a file in the web root it sends a built-in icon, and with one
 * it sends that file's bytes; both go out as image/x-ico.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "staticfiles/Favicon.h"
#include "support/TempFolder.h"

namespace vintrel::staticfiles {
namespace {

TEST(Favicon, SendsTheBuiltInIconWithoutAFileInTheWebRoot) {
  web::THttpReply reply;
  ServeFavicon("/nonexistent-web-root", web::THttpRequest{}, reply);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.ContentType, "image/x-ico");
  const std::string& icon = reply.Body();
  // An ICONDIR of one image whose data lies inside the body.
  ASSERT_GE(icon.size(), 22u);
  EXPECT_EQ(icon.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  // Reads a little-endian 32-bit value, as ICO fields are stored.
  const auto u32At = [&icon](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(icon[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(icon[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(icon[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(icon[at + 3])) << 24;
  };
  // The entry's image size (offset 14) plus its image offset (offset 18) must equal the body size,
  // so the image data ends exactly at the end of the body.
  EXPECT_EQ(u32At(14) + u32At(18), icon.size());
}

TEST(Favicon, PrefersTheWebRootsIcon) {
  const testing::TTempFolder root;
  std::ofstream(root.Path() / "favicon.ico", std::ios::binary) << "own icon";
  web::THttpReply reply;
  ServeFavicon(root.Path(), web::THttpRequest{}, reply);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body(), "own icon");
  EXPECT_EQ(reply.ContentType, "image/x-ico");
  // An icon from the web root may be cached by the client.
  EXPECT_TRUE(reply.AllowCaching);
}

}  // namespace
}  // namespace vintrel::staticfiles
