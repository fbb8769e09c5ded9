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

}  // namespace
}  // namespace lorvane
