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
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lorvane-append-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  const auto log = dir / "echo.log";
  EXPECT_TRUE(AppendToFile(log, "first line\n"));
  EXPECT_TRUE(AppendToFile(log, "second line\n"));
  EXPECT_EQ(ReadWholeFile(log), "first line\nsecond line\n");
  EXPECT_FALSE(AppendToFile(dir, "a directory takes no text\n"));
  EXPECT_FALSE(AppendToFile(dir / "missing" / "echo.log", "nor a missing folder\n"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace lorvane
