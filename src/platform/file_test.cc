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

}  // namespace
}  // namespace lorvane
