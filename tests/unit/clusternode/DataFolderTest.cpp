/*
 * Exercises the data folder helpers on temporary paths: reading a folder's state, preparing it,
 * and setting and clearing the join-pending mark. Reading leaves a missing folder missing.
 * Preparing makes missing parents and gives the folder mode 0700. Each helper throws
 * EDataFolderError naming the path when the path is no usable folder.
 */
#include "clusternode/DataFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <utility>

#include "support/TempFolder.h"

namespace vintrel::clusternode {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, MakesAMissingFolderPrivateAndTellsEmptyFromUsed) {
  const testing::TTempFolder temp;
  const fs::path folder = temp.Path() / "DataBase" / "cluster";
  TDataFolderState state = ReadDataFolderState(folder);
  EXPECT_TRUE(state.Empty);
  EXPECT_FALSE(state.JoinPending);
  EXPECT_FALSE(fs::exists(temp.Path() / "DataBase"));  // reading changes nothing
  PrepareDataFolder(folder);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // Only the permission bits are compared: the owner may read, write and search, and group and
  // others get nothing.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // The write check leaves nothing behind.
  PrepareDataFolder(folder);
  EXPECT_TRUE(ReadDataFolderState(folder).Empty);

  MarkJoinPending(folder);
  state = ReadDataFolderState(folder);
  // The mark counts as content, so the folder is no longer empty.
  EXPECT_FALSE(state.Empty);
  EXPECT_TRUE(state.JoinPending);
  ClearJoinPending(folder);
  ClearJoinPending(folder);  // already gone: nothing to do
  std::ofstream(folder / "metadata1") << "x";
  state = ReadDataFolderState(folder);
  // Any other file also makes the folder used, without a pending join.
  EXPECT_FALSE(state.Empty);
  EXPECT_FALSE(state.JoinPending);
}

TEST(DataFolder, RefusesWhatIsNoUsableFolderNamingIt) {
  const testing::TTempFolder temp;
  const fs::path file = temp.Path() / "file";
  std::ofstream(file) << "x";
  // A plain file read as a folder, a plain file prepared, and a path under that file that cannot
  // be made; each case must throw an error naming the path it was given.
  const std::pair<fs::path, std::function<void(const fs::path&)>> cases[] = {
      {file, [](const fs::path& folder) { ReadDataFolderState(folder); }},
      {file, [](const fs::path& folder) { PrepareDataFolder(folder); }},
      {file / "cluster", [](const fs::path& folder) { PrepareDataFolder(folder); }},
  };
  for (const auto& [folder, check] : cases) {
    try {
      check(folder);
      ADD_FAILURE() << folder << " was taken";
    } catch (const EDataFolderError& error) {
      EXPECT_NE(std::string(error.what()).find("the cluster's data folder '" + folder.string() + "'"),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace vintrel::clusternode
