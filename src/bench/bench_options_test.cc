#include "bench/bench_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvane {
namespace {

// Parses `words` (the program's name first), takes --rate and --name, and finishes.
std::string parseAndTake(std::vector<std::string> words, double* rate = nullptr) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  BenchArgs args = ParseBenchArgs(static_cast<int>(argv.size()), argv.data());
  const double r = TakeNumber(args, "rate", 10, 1, 100);
  if (rate != nullptr) *rate = r;
  TakeText(args, "name", "");
  return FinishBenchArgs(args);
}

TEST(BenchArgs, AcceptsNameValuePairsOnlyAndNamesTheFirstProblem) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
    double rate;
  };
  const Case cases[] = {
      {{"/x/lorvane-relay"}, "", 10},
      {{"lorvane-relay", "--rate=50", "--name=a=b"}, "", 50},
      {{"lorvane-relay", "--rate=5", "--rate=7"}, "", 7},
      {{"lorvane-relay", "--rate=500"},
       "lorvane-relay: --rate wants a number from 1 to 100, got '500' (see --help)\n",
       10},
      {{"lorvane-relay", "--rate=fast"},
       "lorvane-relay: --rate wants a number from 1 to 100, got 'fast' (see --help)\n",
       10},
      {{"/x/lorvane-relay", "--colour=red"}, "lorvane-relay: unknown option --colour (see --help)\n",
       10},
      {{"lorvane-relay", "--rate", "50"},
       "lorvane-relay: expected --name=value, got '--rate' (see --help)\n", 10},
      {{"lorvane-relay", "-rate=50"},
       "lorvane-relay: expected --name=value, got '-rate=50' (see --help)\n", 10},
  };
  for (const Case& c : cases) {
    double rate = 0;
    EXPECT_EQ(parseAndTake(c.words, &rate), c.error) << ::testing::PrintToString(c.words);
    EXPECT_EQ(rate, c.rate) << ::testing::PrintToString(c.words);
  }
}

TEST(BenchArgs, HelpIsNotAnError) {
  std::vector<std::string> words = {"lorvane-relay", "--help"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  BenchArgs args = ParseBenchArgs(2, argv.data());
  EXPECT_TRUE(args.Help);
  EXPECT_EQ(FinishBenchArgs(args), "");
}

}  // namespace
}  // namespace lorvane
