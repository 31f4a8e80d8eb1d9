#include "clusternode/DataFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/TempFolder.h"

namespace vintrel::clusternode {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, MakesAMissingFolderPrivateAndTellsEmptyFromUsed) {
  const testing::TTempFolder temp;
  const fs::path folder = temp.Path() / "DataBase" / "cluster";
  TDataFolderState state = PrepareDataFolder(folder);
  EXPECT_TRUE(state.Empty);
  EXPECT_FALSE(state.JoinPending);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // The write check leaves nothing behind.
  EXPECT_TRUE(PrepareDataFolder(folder).Empty);

  MarkJoinPending(folder);
  state = PrepareDataFolder(folder);
  EXPECT_FALSE(state.Empty);
  EXPECT_TRUE(state.JoinPending);
  ClearJoinPending(folder);
  ClearJoinPending(folder);  // already gone: nothing to do
  std::ofstream(folder / "metadata1") << "x";
  state = PrepareDataFolder(folder);
  EXPECT_FALSE(state.Empty);
  EXPECT_FALSE(state.JoinPending);
}

TEST(DataFolder, RefusesWhatIsNoUsableFolderNamingIt) {
  const testing::TTempFolder temp;
  const fs::path file = temp.Path() / "file";
  std::ofstream(file) << "x";
  for (const fs::path& folder : {file, file / "cluster"}) {
    try {
      PrepareDataFolder(folder);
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
