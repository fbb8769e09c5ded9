#include "platform/file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace lorvane {
namespace {

TEST(ReadWholeFile, ReadsEveryByteAndRefusesDirectoriesAndMissingFiles) {
  const TempDir temp;
  const std::filesystem::path& dir = temp.path;
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::ofstream(dir / "data.bin", std::ios::binary) << content;

  EXPECT_EQ(ReadWholeFile(dir / "data.bin"), content);
  EXPECT_EQ(ReadWholeFile(dir), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace lorvane
