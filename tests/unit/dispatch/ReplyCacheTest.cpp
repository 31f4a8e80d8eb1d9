#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "db/DatabaseFileWatch.h"
#include "dispatch/ReplyCache.h"
#include "support/TempFolder.h"

namespace vintrel::dispatch {
namespace {

// A file whose first 100 bytes are a database header with this change counter.
void WriteHeader(const std::string& path, std::uint32_t counter) {
  std::string header(100, '\0');
  header.replace(0, 16, std::string("SQLite format 3\0", 16));
  header[18] = header[19] = 1;
  for (int i = 0; i < 4; ++i) header[27 - i] = static_cast<char>(counter >> (8 * i));
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) file.open(path, std::ios::binary | std::ios::out);
  file.write(header.data(), static_cast<std::streamsize>(header.size()));
}

web::TDataVersion VersionNow(const std::string& path) {
  const auto version = db::TDatabaseFileWatch::Open(path)->Current();
  EXPECT_TRUE(version);
  return {version->Device, version->Inode, version->ChangeTimeNanoseconds, version->ChangeCounter};
}

web::THttpReply Reply(const std::string& path, const std::string& key, std::string body,
                      const web::TDataVersion& version) {
  web::THttpReply reply;
  reply.WriteString(std::move(body));
  reply.KeepTicket = web::TKeepTicket{path, key, version};
  return reply;
}

// The budget and the version rules, which the HTTP tests do not reach.
TEST(ReplyCache, KeepsOnlyTheCurrentVersionWithinItsBudgetOldestOut) {
  const testing::TTempFolder folder;
  const std::string path = folder.File("Mydata.db3");
  WriteHeader(path, 7);
  const web::THttpRequest request;
  // Room for two of the replies below, not three.
  TReplyCache cache(2 * (256 + 2 * 8 + 24 + 1000) + 100, true);
  web::THttpReply served;
  ASSERT_FALSE(cache.Serve(request, path, "a", served));  // takes the file's version

  const web::TDataVersion version = VersionNow(path);
  for (const char* key : {"a", "b", "c"}) cache.Keep(request, Reply(path, key, std::string(1000, *key), version));
  EXPECT_EQ(cache.Figures().Entries, 2u);
  EXPECT_FALSE(cache.Serve(request, path, "a", served));
  ASSERT_TRUE(cache.Serve(request, path, "c", served));
  EXPECT_EQ(served.Body(), std::string(1000, 'c'));
  // Another file is neither served nor kept.
  EXPECT_FALSE(cache.Serve(request, folder.File("other.db3"), "c", served));

  // A reply of another version is not kept; the file's change, down as
  // well as up, empties the cache.
  web::TDataVersion older = version;
  --older.ChangeCounter;
  cache.Keep(request, Reply(path, "d", "d", older));
  EXPECT_FALSE(cache.Serve(request, path, "d", served));
  WriteHeader(path, 6);
  EXPECT_FALSE(cache.Serve(request, path, "c", served));
  EXPECT_EQ(cache.Figures().Entries, 0u);
  EXPECT_EQ(cache.Figures().Emptyings, 1u);
  // Kept with the version built under: the new one only.
  cache.Keep(request, Reply(path, "c", "old", version));
  EXPECT_FALSE(cache.Serve(request, path, "c", served));
  cache.Keep(request, Reply(path, "c", "new", VersionNow(path)));
  ASSERT_TRUE(cache.Serve(request, path, "c", served));
  EXPECT_EQ(served.Body(), "new");
  // Too large for the budget on its own: not kept, nothing else goes.
  cache.Keep(request, Reply(path, "huge", std::string(5000, 'h'), VersionNow(path)));
  EXPECT_EQ(cache.Figures().Entries, 1u);
}

}  // namespace
}  // namespace vintrel::dispatch
