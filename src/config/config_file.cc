#include "config/config_file.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "text/format.h"
#include "text/utf8.h"

namespace lorvane {

namespace {

// A parsed JSON value as far as the merge looks into it: objects keep their members in
// document order with duplicates; arrays and objects too deep to matter keep only their type.
// (The report's writer builds documents from JsonValue, a type of its own.)
struct JsonNodeMember;
struct JsonNode {
  enum class Type { kNull, kBool, kInteger, kOtherNumber, kString, kObject, kArray };
  Type Kind = Type::kNull;
  bool Bool = false;
  int64_t Integer = 0;  // kInteger: an integer token within the signed 64-bit range
  std::string Text;
  std::vector<JsonNodeMember> Members;
};
struct JsonNodeMember {
  std::string Name;
  JsonNode Value;
};

JsonNode jsonOf(JsonNode::Type type) {
  JsonNode v;
  v.Kind = type;
  return v;
}

// Deepest object whose members matter: the top level, "presets" and one preset.
constexpr size_t kKeptDepth = 3;

// Builds a JsonNode from parser events; the parser validates the whole document first.
struct TreeBuilder {
  using json = nlohmann::json;

  JsonNode root;
  std::vector<JsonNode*> open;  // containers being filled; nullptr where contents are dropped
  std::string pending_key;

  JsonNode* place(JsonNode v) {
    if (open.empty()) {
      root = std::move(v);
      return &root;
    }
    JsonNode* parent = open.back();
    if (parent == nullptr) return nullptr;
    parent->Members.push_back({std::move(pending_key), std::move(v)});
    return &parent->Members.back().Value;
  }
  bool scalar(JsonNode v) {
    place(std::move(v));
    return true;
  }
  bool startContainer(JsonNode::Type type) {
    JsonNode* v = place(jsonOf(type));
    const bool keep = v != nullptr && type == JsonNode::Type::kObject && open.size() < kKeptDepth;
    open.push_back(keep ? v : nullptr);
    return true;
  }

  bool null() { return scalar(jsonOf(JsonNode::Type::kNull)); }
  bool boolean(bool b) {
    JsonNode v = jsonOf(JsonNode::Type::kBool);
    v.Bool = b;
    return scalar(std::move(v));
  }
  bool number_integer(json::number_integer_t n) {
    JsonNode v = jsonOf(JsonNode::Type::kInteger);
    v.Integer = n;
    return scalar(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return scalar(jsonOf(JsonNode::Type::kOtherNumber));
    }
    return number_integer(static_cast<int64_t>(n));
  }
  bool number_float(json::number_float_t, const json::string_t&) {
    return scalar(jsonOf(JsonNode::Type::kOtherNumber));
  }
  bool string(json::string_t& s) {
    JsonNode v = jsonOf(JsonNode::Type::kString);
    v.Text = std::move(s);
    return scalar(std::move(v));
  }
  bool binary(json::binary_t&) { return scalar(jsonOf(JsonNode::Type::kOtherNumber)); }
  bool start_object(size_t) { return startContainer(JsonNode::Type::kObject); }
  bool key(json::string_t& k) {
    pending_key = std::move(k);
    return true;
  }
  bool end_object() {
    open.pop_back();
    return true;
  }
  bool start_array(size_t) { return startContainer(JsonNode::Type::kArray); }
  bool end_array() {
    open.pop_back();
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

std::optional<JsonNode> parseJson(const std::string& text) {
  TreeBuilder builder;
  try {
    if (!nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return std::move(builder.root);
}

// Bytes that are not UTF-8 become U+FFFD, one for each byte: inside a string that is the
// text a user gets, and anywhere else the document stays as invalid as it was.
std::string replaceInvalidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const Utf8Char ch = DecodeUtf8(s);
    if (!ch.Valid) {
      out += "\xEF\xBF\xBD";
      s.remove_prefix(1);
    } else {
      out.append(s.substr(0, ch.Length));
      s.remove_prefix(ch.Length);
    }
  }
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 text (after its byte-order mark) as UTF-8. A lone surrogate or a last odd byte
// becomes U+FFFD, as invalid UTF-8 does.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](size_t i) {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  if (i < bytes.size()) appendUtf8(out, 0xFFFD);
  return out;
}

// The document as UTF-8. Windows tools save a byte-order mark: UTF-8 from editors, UTF-16
// from Notepad's "Unicode" and Windows PowerShell 5.1's redirection. The mark is not part of
// the document, and only one is taken away: the parser must not take a second as another.
std::optional<std::string> documentText(std::string_view content) {
  std::string text;
  if (content.starts_with("\xEF\xBB\xBF")) {
    text = replaceInvalidUtf8(content.substr(3));
  } else if (content.starts_with("\xFF\xFE")) {
    text = utf16ToUtf8(content.substr(2), /*bigEndian=*/false);
  } else if (content.starts_with("\xFE\xFF")) {
    text = utf16ToUtf8(content.substr(2), /*bigEndian=*/true);
  } else {
    return replaceInvalidUtf8(content);
  }
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  return text;
}

// Member names match keys regardless of ASCII letter case only; a name with any other
// character matches no key.
std::string foldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void setText(std::string& field, const JsonNode& v) {
  if (v.Kind == JsonNode::Type::kString) field = v.Text;
}
void setInteger(int64_t& field, const JsonNode& v) {
  if (v.Kind == JsonNode::Type::kInteger) field = v.Integer;
}
void setBool(bool& field, const JsonNode& v) {
  if (v.Kind == JsonNode::Type::kBool) field = v.Bool;
}

// A preset member replaces the preset of its name whole: fields it does not give (or gives
// with the wrong type, or all of them when it is not an object) are empty.
PresetConfig presetFrom(const JsonNode& v) {
  PresetConfig p;
  for (const JsonNodeMember& m : v.Members) {
    const std::string name = foldName(m.Name);
    if (name == "server") setText(p.Server, m.Value);
    if (name == "tcp_port") setInteger(p.TCPPort, m.Value);
    if (name == "udp_port") setInteger(p.UDPPort, m.Value);
  }
  return p;
}

void applyMember(Config& c, const JsonNodeMember& m) {
  const std::string name = foldName(m.Name);
  const JsonNode& v = m.Value;
  if (name == "server") setText(c.Server, v);
  if (name == "connection_mode") setText(c.ConnectionMode, v);
  if (name == "tcp_port") setInteger(c.TCPPort, v);
  if (name == "udp_port") setInteger(c.UDPPort, v);
  if (name == "packet_count") setInteger(c.PacketCount, v);
  if (name == "packet_rate") setInteger(c.PacketRate, v);
  if (name == "timeout_ms") setInteger(c.TimeoutMS, v);
  if (name == "skip_icmp") setBool(c.SkipICMP, v);
  if (name == "json_output") setBool(c.JSONOutput, v);
  if (name == "detail") setBool(c.Detail, v);
  if (name == "gateway") setText(c.Gateway, v);
  if (name == "presets") {
    if (v.Kind == JsonNode::Type::kNull) c.Presets.clear();
    if (v.Kind != JsonNode::Type::kObject) return;
    for (const JsonNodeMember& p : v.Members) c.Presets[p.Name] = presetFrom(p.Value);
  }
}

// The user-facing texts of a config.json that is refused; %s is the file's path.
constexpr std::string_view kConfigNotRegular = "файл конфигурации '%s' не является обычным файлом";
constexpr std::string_view kConfigTooLarge = "файл конфигурации '%s' больше 1 МиБ";

std::string configFileMessage(const std::filesystem::path& path, FileProblem problem) {
  const std::u8string utf8 = path.u8string();
  const std::string text(utf8.begin(), utf8.end());
  return FormatText(problem == FileProblem::TooLarge ? kConfigTooLarge : kConfigNotRegular, text);
}

}  // namespace

std::vector<std::filesystem::path> ConfigCandidates(
    const std::optional<std::filesystem::path>& executable) {
  std::vector<std::filesystem::path> candidates;
  if (executable) candidates.push_back(executable->parent_path() / "config.json");
  candidates.emplace_back("config.json");
  return candidates;
}

std::expected<std::optional<std::string>, std::string> ReadFirstConfigFile(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& path : candidates) {
    auto content = ReadRegularFile(path, MaxConfigFileBytes);
    if (!content) return std::unexpected(configFileMessage(path, content.error()));
    if (*content) return std::move(*content);
  }
  return std::nullopt;
}

void MergeConfigJSON(Config& config, std::string_view content) {
  const auto text = documentText(content);
  if (!text) return;
  const auto doc = parseJson(*text);
  if (!doc || doc->Kind != JsonNode::Type::kObject) return;
  for (const JsonNodeMember& m : doc->Members) applyMember(config, m);
}

}  // namespace lorvane
