#include "platform/error_text.h"

#include <gtest/gtest.h>

#include "platform/build_target.h"

namespace lorvane {
namespace {

TEST(IsResetBeforeConnectCompleted, IsWindowsNetworkNameDeletedAlone) {
  const bool windows = BuildOSName() == "windows";
  const std::error_code netnameDeleted(64, std::system_category());  // ERROR_NETNAME_DELETED
  EXPECT_EQ(IsResetBeforeConnectCompleted(netnameDeleted), windows);
  EXPECT_FALSE(IsResetBeforeConnectCompleted(std::error_code(64, std::generic_category())));
  EXPECT_FALSE(IsResetBeforeConnectCompleted(std::make_error_code(std::errc::timed_out)));
  EXPECT_FALSE(IsResetBeforeConnectCompleted(std::error_code()));
}

}  // namespace
}  // namespace lorvane
