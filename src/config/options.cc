#include "config/options.h"

#include <limits>

#include "config/hosts.h"
#include "config/quote.h"

namespace lorvane {

namespace {

enum class Kind { kText, kInteger, kSwitch };

struct Option {
  std::string_view Name;
  Kind Type;
  std::string Help;
  std::string OptionValues::*Text = nullptr;
  int64_t OptionValues::*Integer = nullptr;
  bool OptionValues::*Switch = nullptr;
};

// In ascending order of name, the order of the usage listing.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"count", Kind::kInteger, "Количество тестовых пакетов", nullptr, &OptionValues::Count},
      {"detail", Kind::kSwitch,
       "Подробный разбор: потери и джиттер UDP по направлениям, дубликаты, доступность RD "
       "Gateway",
       nullptr, nullptr, &OptionValues::Detail},
      {"json", Kind::kSwitch, "Выводить результат в формате JSON", nullptr, nullptr,
       &OptionValues::JSON},
      {"no-icmp", Kind::kSwitch, "Пропустить ICMP пинг", nullptr, nullptr,
       &OptionValues::NoICMP},
      {"preset", Kind::kText,
       "Выбор режима подключения: 'rdgate' (через Интернет без VPN) или 'ovpn' (через OpenVPN)",
       &OptionValues::Preset},
      {"rate", Kind::kInteger, "Частота отправки пакетов (пакетов/сек)", nullptr,
       &OptionValues::Rate},
      {"server", Kind::kText,
       "Адрес сервера диагностики (например, " + std::string(PublicServerHost) + " или " +
           std::string(VPNServerHost) + ")",
       &OptionValues::Server},
      {"tcp-port", Kind::kInteger, "TCP порт сервера диагностики", nullptr,
       &OptionValues::TCPPort},
      {"timeout", Kind::kInteger, "Таймаут ожидания пакета в мс", nullptr,
       &OptionValues::Timeout},
      {"udp-port", Kind::kInteger, "UDP порт сервера диагностики", nullptr,
       &OptionValues::UDPPort},
  };
  return table;
}

const Option* findOption(std::string_view name) {
  for (const Option& o : options()) {
    if (o.Name == name) return &o;
  }
  return nullptr;
}

OptionValues defaultsFrom(const Config& record) {
  OptionValues v;
  v.TCPPort = record.TCPPort;
  v.UDPPort = record.UDPPort;
  v.Count = record.PacketCount;
  v.Rate = record.PacketRate;
  v.Timeout = record.TimeoutMS;
  v.NoICMP = record.SkipICMP;
  v.JSON = record.JSONOutput;
  v.Detail = record.Detail;
  return v;
}

std::string programName(const std::vector<std::string>& args) {
  return args.empty() ? std::string() : args.front();
}

OptionsExit optionError(const std::string& message, const std::vector<std::string>& args,
                        const Config& record) {
  return {2, message + "\n" + UsageText(programName(args), record)};
}

// Digits of an unsigned number in `base`, underscores skipped; the first bad character or
// overflow decides the error.
std::expected<uint64_t, std::string> parseDigits(std::string_view digits, unsigned base,
                                                 bool* saw_underscore) {
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  uint64_t n = 0;
  for (const char c : digits) {
    if (c == '_') {
      *saw_underscore = true;
      continue;
    }
    const char lower = static_cast<char>(c | 0x20);
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower >= 'a' && lower <= 'z') {
      d = static_cast<unsigned>(lower - 'a') + 10;
    } else {
      return std::unexpected(ValueSyntaxError);
    }
    if (d >= base) return std::unexpected(ValueSyntaxError);
    if (n >= cutoff) return std::unexpected(ValueRangeError);
    n *= base;
    const uint64_t next = n + d;
    if (next < n) return std::unexpected(ValueRangeError);
    n = next;
  }
  return n;
}

// Underscores only between digits, or right after a base prefix.
bool underscoresPlaced(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    const char p = static_cast<char>(s[1] | 0x20);
    if (p == 'b' || p == 'o' || p == 'x') {
      i = 2;
      saw = '0';
      hex = p == 'x';
    }
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    const char lower = static_cast<char>(c | 0x20);
    if ((c >= '0' && c <= '9') || (hex && lower >= 'a' && lower <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

std::expected<uint64_t, std::string> parseUnsigned(std::string_view s) {
  if (s.empty()) return std::unexpected(ValueSyntaxError);
  unsigned base = 10;
  std::string_view digits = s;
  if (s[0] == '0') {
    const char p = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
    base = p == 'b' ? 2 : p == 'o' ? 8 : p == 'x' ? 16 : 8;
    digits.remove_prefix(base == 8 && p != 'o' ? 1 : 2);
  }
  bool saw_underscore = false;
  auto n = parseDigits(digits, base, &saw_underscore);
  if (n && saw_underscore && !underscoresPlaced(s)) return std::unexpected(ValueSyntaxError);
  return n;
}

// Sets the option from its text; the error is the message's tail when the text does not fit.
std::expected<void, std::string> setValue(const Option& o, const std::string& value,
                                          OptionValues& values) {
  if (o.Type == Kind::kText) {
    values.*o.Text = value;
  } else if (o.Type == Kind::kInteger) {
    const auto n = ParseInteger(value);
    if (!n) return std::unexpected(n.error());
    values.*o.Integer = *n;
  } else {
    const auto b = ParseTruthWord(value);
    if (!b) return std::unexpected(ValueSyntaxError);
    values.*o.Switch = *b;
  }
  values.Given.insert(std::string(o.Name));
  return {};
}

}  // namespace

std::expected<int64_t, std::string> ParseInteger(std::string_view text) {
  if (text.empty()) return std::unexpected(ValueSyntaxError);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const auto magnitude = parseUnsigned(text);
  if (!magnitude) return std::unexpected(magnitude.error());
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative) {
    if (*magnitude > kLimit) return std::unexpected(ValueRangeError);
    return static_cast<int64_t>(0 - *magnitude);
  }
  if (*magnitude >= kLimit) return std::unexpected(ValueRangeError);
  return static_cast<int64_t>(*magnitude);
}

std::optional<bool> ParseTruthWord(std::string_view text) {
  for (std::string_view w : {"1", "t", "T", "true", "True", "TRUE"}) {
    if (text == w) return true;
  }
  for (std::string_view w : {"0", "f", "F", "false", "False", "FALSE"}) {
    if (text == w) return false;
  }
  return std::nullopt;
}

std::string UsageText(std::string_view program, const Config& record) {
  const OptionValues defaults = defaultsFrom(record);
  std::string out = "Usage of " + std::string(program) + ":\n";
  for (const Option& o : options()) {
    out += "  -" + std::string(o.Name);
    if (o.Type == Kind::kText) out += " string";
    if (o.Type == Kind::kInteger) out += " int";
    out += "\n    \t" + o.Help;
    // Text options default to empty text, which is never shown.
    if (o.Type == Kind::kInteger && defaults.*o.Integer != 0) {
      out += " (default " + std::to_string(defaults.*o.Integer) + ")";
    }
    if (o.Type == Kind::kSwitch && defaults.*o.Switch) out += " (default true)";
    out += "\n";
  }
  return out;
}

std::expected<OptionValues, OptionsExit> ParseOptions(const std::vector<std::string>& args,
                                                       const Config& record) {
  OptionValues values = defaultsFrom(record);
  size_t i = 1;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options and is itself consumed
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return std::unexpected(optionError("bad flag syntax: " + arg, args, record));
    }
    ++i;
    std::optional<std::string> value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Option* o = findOption(name);
    if (o == nullptr) {
      if (name == "help" || name == "h") {
        return std::unexpected(OptionsExit{0, UsageText(programName(args), record)});
      }
      return std::unexpected(
          optionError("flag provided but not defined: -" + name, args, record));
    }
    if (o->Type == Kind::kSwitch) {
      // A switch never takes the next argument.
      if (auto applied = setValue(*o, value.value_or("true"), values); !applied) {
        return std::unexpected(optionError("invalid boolean value " + QuoteText(*value) +
                                               " for -" + name + ": " + applied.error(),
                                           args, record));
      }
      continue;
    }
    if (!value) {
      if (i == args.size()) {
        return std::unexpected(optionError("flag needs an argument: -" + name, args, record));
      }
      value = args[i++];  // even when it begins with a dash
    }
    if (auto applied = setValue(*o, *value, values); !applied) {
      return std::unexpected(optionError("invalid value " + QuoteText(*value) + " for flag -" +
                                             name + ": " + applied.error(),
                                         args, record));
    }
  }
  return values;
}

}  // namespace lorvane
