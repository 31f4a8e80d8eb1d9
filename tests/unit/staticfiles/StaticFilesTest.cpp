/*
 * Tests serving a static file. The reply carries the file's bytes, content type, Last-Modified
 * date and permission to cache. An If-Modified-Since in any of the three date forms can turn it
 * into a 304 with no body. Missing files, folders and FIFOs make ServeStaticFile return false,
 * which the fixture turns into 404. The FileCache test checks that a kept copy is found only while
 * the path and the file's device, inode, size and change and modification times match what it was
 * kept with.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "staticfiles/FileCache.h"
#include "staticfiles/HttpDate.h"
#include "staticfiles/StaticFiles.h"
#include "support/ReplyHeaders.h"
#include "support/TempFolder.h"

namespace vintrel::staticfiles {
namespace {

namespace fs = std::filesystem;
using testing::HeaderOf;

constexpr std::time_t kModified = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

// Each test gets its own temporary folder holding app.js with a known modification time.
class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_ / "app.js", std::ios::binary) << "alert(1);\n";
    // Whole seconds plus a fraction: If-Modified-Since carries whole seconds only.
    const struct timespec times[2] = {{kModified, 500000000}, {kModified, 500000000}};
    // Sets both access and modification time to kModified plus half a second.
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "app.js").c_str(), times, 0), 0);
  }

  // Builds a request with the If-Modified-Since header only when one is given.
  web::THttpReply Serve(const fs::path& file, const char* ifModifiedSince = nullptr) {
    web::THttpRequest request;
    if (ifModifiedSince) request.Headers.emplace_back("if-modified-since", ifModifiedSince);
    web::THttpReply reply;
    if (!ServeStaticFile(file, request, reply)) reply.Status = 404;  // the dispatcher's answer
    return reply;
  }

  // Declared before root_, so it is built first and root_ can take its path.
  const testing::TTempFolder folder_;
  const fs::path root_ = folder_.Path();
};

TEST_F(StaticFiles, SendsTheFileWithItsTypeDateAndCaching) {
  const web::THttpReply reply = Serve(root_ / "app.js");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body(), "alert(1);\n");
  EXPECT_EQ(reply.ContentType, "application/x-javascript; charset=UTF-8");
  // The half second is dropped, so the date shows whole seconds.
  EXPECT_EQ(HeaderOf(reply, "Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_TRUE(reply.AllowCaching);
}

TEST_F(StaticFiles, AnswersNotModifiedWhenTheClientsCopyIsCurrent) {
  const struct {
    std::string IfModifiedSince;
    int Status;
  } cases[] = {
      {FormatHttpDate(kModified), 304},     {"Tuesday, 14-Nov-23 22:13:20 GMT", 304},
      {"Tue Nov 14 22:13:20 2023", 304},
      {FormatHttpDate(kModified + 60), 200},  // the file went back to an older version: send it again
      {FormatHttpDate(kModified - 1), 200}, {"not a date", 200},
  };
  for (const auto& c : cases) {
    const web::THttpReply reply = Serve(root_ / "app.js", c.IfModifiedSince.c_str());
    EXPECT_EQ(reply.Status, c.Status) << c.IfModifiedSince;
    // A body is sent exactly when the status is not 304.
    EXPECT_EQ(reply.Body().empty(), c.Status == 304) << c.IfModifiedSince;
    // Last-Modified goes out with the 304 too.
    EXPECT_FALSE(HeaderOf(reply, "Last-Modified").empty());
  }
}

TEST_F(StaticFiles, AnswersNotFoundForMissingFilesAndFolders) {
  // A path under a regular file is refused like a missing one, and a refused reply never allows
  // caching.
  for (const fs::path& file : {root_ / "missing.js", root_, root_ / "app.js" / "x.js"}) {
    const web::THttpReply reply = Serve(file);
    EXPECT_EQ(reply.Status, 404) << file;
    EXPECT_TRUE(reply.Body().empty());
    EXPECT_FALSE(reply.AllowCaching);
  }
}

// Opening a FIFO for reading waits for a writer, so this test would hang unless the server refuses
// it before reading.
TEST_F(StaticFiles, DoesNotBlockOnAFifo) {
  ASSERT_EQ(::mkfifo((root_ / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(Serve(root_ / "pipe.txt").Status, 404);
}

TEST_F(StaticFiles, AFileRewrittenInPlaceIsSentAsItIsNow) {
  // Same size, same inode, within the file system's time tick: only the
  // file's bytes tell the versions apart.
  const fs::path file = root_ / "data.json";
  // Each version is written within the same time tick as the last, and each is served twice. A
  // copy kept from one read must never be sent once the bytes have changed.
  for (char version = 'a'; version <= 'z'; ++version) {
    std::ofstream(file, std::ios::binary) << std::string(100, version);
    EXPECT_EQ(Serve(file).Body(), std::string(100, version));
    EXPECT_EQ(Serve(file).Body(), std::string(100, version));
  }
}

// The cache is keyed by path and checked against the stat taken now.
TEST(FileCache, KeepsACopyOnlyForTheFileItWasReadFrom) {
  TFileCache cache;
  struct stat kept {};
  kept.st_dev = 1;
  kept.st_ino = 2;
  kept.st_size = 5;
  kept.st_mtim = {1700000000, 1};
  kept.st_ctim = {1700000000, 2};
  cache.Keep("/w/a.js", kept, "12345");
  ASSERT_NE(cache.Find("/w/a.js", kept), nullptr);
  EXPECT_EQ(cache.Find("/w/a.js", kept)->Content, "12345");
  // LastModified is the HTTP date of the whole seconds of the modification time.
  EXPECT_EQ(cache.Find("/w/a.js", kept)->LastModified, FormatHttpDate(kept.st_mtime));
  EXPECT_EQ(cache.Find("/w/b.js", kept), nullptr);

  const struct {
    const char* Change;
    void (*Apply)(struct stat&);
  } changes[] = {
      {"device", [](struct stat& s) { s.st_dev = 9; }},
      {"inode", [](struct stat& s) { s.st_ino = 9; }},
      {"size", [](struct stat& s) { s.st_size = 6; }},
      {"modification nanoseconds", [](struct stat& s) { s.st_mtim.tv_nsec = 9; }},
      {"change nanoseconds", [](struct stat& s) { s.st_ctim.tv_nsec = 9; }},
      {"change seconds", [](struct stat& s) { s.st_ctim.tv_sec = 1700000009; }},
  };
  for (const auto& change : changes) {
    struct stat now = kept;
    change.Apply(now);
    EXPECT_EQ(cache.Find("/w/a.js", now), nullptr) << change.Change;
  }

  // Not kept: a file changed just now (its next change may keep its times),
  // a size that does not match, a file over the limit.
  struct stat recent = kept;
  // A change time of now means a later write in the same tick could leave every time unchanged, so
  // such a file is not kept.
  recent.st_ctim.tv_sec = ::time(nullptr);
  cache.Keep("/w/recent.js", recent, "12345");
  EXPECT_EQ(cache.Find("/w/recent.js", recent), nullptr);
  // Four bytes of content against a stat size of 5 is not kept.
  cache.Keep("/w/short.js", kept, "1234");
  EXPECT_EQ(cache.Find("/w/short.js", kept), nullptr);
  struct stat large = kept;
  // One byte over kMaxFileBytes is not kept.
  large.st_size = static_cast<off_t>(TFileCache::kMaxFileBytes + 1);
  cache.Keep("/w/large.js", large, std::string(TFileCache::kMaxFileBytes + 1, 'x'));
  EXPECT_EQ(cache.Find("/w/large.js", large), nullptr);
}

}  // namespace
}  // namespace vintrel::staticfiles
