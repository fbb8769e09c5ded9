#include "platform/file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace lorvane {
namespace {

TEST(ReadRegularFile, ReadsEveryByteUpToTheLimitAndRefusesDirectoriesAndLargerFiles) {
  const TempDir temp;
  const std::filesystem::path& dir = temp.path;
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::ofstream(dir / "data.bin", std::ios::binary) << content;

  EXPECT_EQ(ReadRegularFile(dir / "data.bin", content.size()), content);
  EXPECT_EQ(ReadRegularFile(dir / "data.bin", content.size() - 1),
            std::unexpected(FileProblem::TooLarge));
  EXPECT_EQ(ReadRegularFile(dir, 1 << 20), std::unexpected(FileProblem::NotRegular));
  EXPECT_EQ(ReadRegularFile(dir / "missing", 1 << 20), std::nullopt);
}

TEST(AppendToFile, CreatesTheFileThenAddsAtItsEnd) {
  const TempDir temp;
  const std::filesystem::path& dir = temp.path;
  const auto log = dir / "echo.log";
  EXPECT_TRUE(AppendToFile(log, "first line\n"));
  EXPECT_TRUE(AppendToFile(log, "second line\n"));
  EXPECT_EQ(ReadRegularFile(log, 1 << 20), std::string("first line\nsecond line\n"));
  EXPECT_FALSE(AppendToFile(dir, "a directory takes no text\n"));
  EXPECT_FALSE(AppendToFile(dir / "missing" / "echo.log", "nor a missing folder\n"));
}

}  // namespace
}  // namespace lorvane
