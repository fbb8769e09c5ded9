#include "platform/ping_dialect.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(WindowsPingPath, IsPingExeInTheAbsoluteSystemFolder) {
  const struct {
    std::string_view folder;
    std::string want;
  } cases[] = {
      {"C:\\Windows\\system32", "C:\\Windows\\system32\\ping.exe"},
      {"C:\\Windows\\system32\\", "C:\\Windows\\system32\\ping.exe"},
      {"d:/WINNT/System32", "d:/WINNT/System32\\ping.exe"},
      {"D:/WINNT/System32/", "D:/WINNT/System32/ping.exe"},
      {"C:\\Программы\\Windows\\system32", "C:\\Программы\\Windows\\system32\\ping.exe"},
      {"\\\\server\\share\\system32", "\\\\server\\share\\system32\\ping.exe"},
      // Anything that would depend on the current directory or drive gives no path.
      {"", ""},
      {"system32", ""},
      {"C:", ""},
      {"C:system32", ""},
      {"\\Windows\\system32", ""},
      {"1:\\Windows", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsPingPath(c.folder), c.want) << c.folder;
}

TEST(SystemPingPath, IsAnAbsolutePathOfTheSystemsOwnUtility) {
  const std::string path = SystemPingPath();
  ASSERT_FALSE(path.empty());
  if (SystemPingDialect() == PingDialect::Windows) {
    EXPECT_TRUE(path.ends_with("\\ping.exe")) << path;
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  } else {
    EXPECT_EQ(path.front(), '/') << path;
  }
}

}  // namespace
}  // namespace lorvane
