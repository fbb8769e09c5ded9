// config.json content: MergeConfigJSON on arbitrary bytes, then what the merged record feeds
// (the option defaults, the usage listing and the settling of the run's settings).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "config/config_file.h"
#include "config/options.h"
#include "config/settle.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/utf8_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const lorvane::Config defaults = lorvane::DefaultConfig();
  lorvane::Config record = defaults;
  lorvane::MergeConfigJSON(record, content);

  // A file that is not one JSON object changes nothing. (Bytes that are not UTF-8 are
  // replaced before parsing, so only well-formed content can be judged by the strict parser
  // as it stands.)
  if (lorvane::fuzz::IsWellFormedUtf8(content)) {
    const auto doc = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) FUZZ_CHECK(record == defaults);
  }
  // The content alone decides: reading it again onto its own result changes nothing.
  lorvane::Config again = record;
  lorvane::MergeConfigJSON(again, content);
  FUZZ_CHECK(again == record);

  // The record's values become the options' defaults, whatever they are.
  const std::vector<std::string> no_options = {"lorvane-diag"};
  const auto options = lorvane::ParseOptions(no_options, record);
  FUZZ_CHECK(options.has_value());
  FUZZ_CHECK(options->Count == record.PacketCount && options->Timeout == record.TimeoutMS);
  const std::vector<std::string> help = {"lorvane-diag", "-h"};
  const auto usage = lorvane::ParseOptions(help, record);
  FUZZ_CHECK(!usage && usage.error().Status == 0 &&
             usage.error().Text == lorvane::UsageText("lorvane-diag", record));

  // Every preset the file defines can be chosen; its own positive ports apply. A preset named
  // "" can't be: an empty -preset asks for none, as on the command line.
  for (const auto& [name, preset] : record.Presets) {
    if (name.empty()) continue;
    lorvane::OptionValues chosen = *options;
    chosen.Preset = name;
    const auto settled = lorvane::SettleConfig(record, chosen, [] { return false; });
    FUZZ_CHECK(settled.has_value());
    FUZZ_CHECK(settled->Server == preset.Server && settled->ConnectionMode == name);
    if (preset.TCPPort > 0) FUZZ_CHECK(settled->TCPPort == preset.TCPPort);
    FUZZ_CHECK(settled->PacketCount > 0 && settled->PacketRate > 0 && settled->TimeoutMS > 0);
  }
  return 0;
}
