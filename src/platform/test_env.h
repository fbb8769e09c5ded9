// ScopedEnvVar: sets an environment variable of this process for the length of a test and
// puts the old value back afterwards. For tests only; not safe while other threads read
// the environment.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace lorvane {

std::optional<std::string> GetEnvVar(const std::string& name);
// An absent value removes the variable.
void SetEnvVar(const std::string& name, const std::optional<std::string>& value);

struct ScopedEnvVar {
  std::string name;
  std::optional<std::string> saved;
  ScopedEnvVar(std::string n, const std::optional<std::string>& value)
      : name(std::move(n)), saved(GetEnvVar(name)) {
    SetEnvVar(name, value);
  }
  ~ScopedEnvVar() { SetEnvVar(name, saved); }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;
};

}  // namespace lorvane
