#include "platform/file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace lorvane {
namespace {

TEST(ReadWholeFile, ReadsEveryByteAndRefusesDirectoriesAndMissingFiles) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lorvane-file-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::ofstream(dir / "data.bin", std::ios::binary) << content;

  EXPECT_EQ(ReadWholeFile(dir / "data.bin"), content);
  EXPECT_EQ(ReadWholeFile(dir), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir / "missing"), std::nullopt);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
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
