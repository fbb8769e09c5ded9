// Golden-file comparison for tests: expected output lives in readable files beside the test.
// Set LORVANE_UPDATE_GOLDEN=1 to rewrite the files from the actual output (then read the
// diff before committing). Test-only; not thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace lorvane::test_support {

// The text with its invisible control characters spelled out: ESC as "\e", CR as "\r".
std::string Visible(std::string_view text);

// The text with the build's host names, company name and platform words replaced by
// {PublicServerHost}, {GatewayHost}, {CompanyName} and {platform}, so that the files hold for every company's build and for
// both operating systems.
std::string WithoutBuildNames(std::string_view text);

// Compares `actual` with the file at `path`, relative to the source tree's src/ folder.
// Returns an empty string on a match, or a description of the first difference.
std::string CompareWithGolden(const std::string& path, const std::string& actual);

}  // namespace lorvane::test_support

// Fails the current test, naming the file and the first difference, when they differ.
#define EXPECT_GOLDEN(path, actual)                                     \
  do {                                                                  \
    const std::string golden_diff_ =                                    \
        ::lorvane::test_support::CompareWithGolden((path), (actual));   \
    EXPECT_TRUE(golden_diff_.empty()) << golden_diff_;                  \
  } while (0)
