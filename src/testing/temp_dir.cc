#include "testing/temp_dir.h"

#include <random>
#include <string>

namespace lorvane {

TempDir::TempDir() {
  std::random_device random;
  const auto name = "lorvane-test-" + std::to_string(random()) + std::to_string(random());
  path = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace lorvane
