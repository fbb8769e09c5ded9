#include "platform/file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace lorvane {
namespace {

// What a POSIX system can put where a file is expected. None of it is read, and a pipe
// without a writer never makes the call wait.
TEST(ReadRegularFile, RefusesPipesDevicesAndLinksToThemWithoutWaiting) {
  const TempDir temp;
  const std::filesystem::path& dir = temp.path;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  std::ofstream(dir / "real", std::ios::binary) << "{}";
  std::filesystem::create_symlink(dir / "real", dir / "link");
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");

  EXPECT_EQ(ReadRegularFile(dir / "pipe", 1 << 20), std::unexpected(FileProblem::NotRegular));
  EXPECT_EQ(ReadRegularFile(dir / "zero", 1 << 20), std::unexpected(FileProblem::NotRegular));
  EXPECT_EQ(ReadRegularFile("/dev/null", 1 << 20), std::unexpected(FileProblem::NotRegular));
  EXPECT_EQ(ReadRegularFile(dir / "link", 1 << 20), std::string("{}"));
  EXPECT_EQ(ReadRegularFile(dir / "dangling", 1 << 20), std::nullopt);
}

}  // namespace
}  // namespace lorvane
