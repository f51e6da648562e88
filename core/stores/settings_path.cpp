/*
 * Produces the settings text for a changed store folder, and settings reset without losing that
 * folder. setSettingsPath parses the file, edits one member and passes the document to
 * marshalSorted, where appendValue walks the tree recursively and appendString escapes names and
 * strings. It returns the text and writes nothing itself.
 */
#include "stores/settings_path.h"

#include <algorithm>

#include "common/go_format.h"
#include "common/json_read.h"
#include "common/utf8.h"
#include "stores/store_documents.h"

namespace zyrk::core {

namespace {

void appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    // decodeUtf8 moves i past the character it reads, so start keeps where its bytes begin and an
    // ordinary character can be copied unchanged below.
    const std::size_t start = i;
    const auto c = decodeUtf8(text, i);
    if (!c) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (*c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'<':
      case U'>':
      case U'&':
      case 0x2028:
      case 0x2029:
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(*c >> shift) & 0xF];
        break;
      default:
        if (*c < 0x20) {
          out += "\\u00";
          out += kHex[*c >> 4];
          out += kHex[*c & 0xF];
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
}

void appendValue(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::vector<std::pair<std::string_view, const Json*>> members;
      for (const auto& [key, member] : value.items()) members.emplace_back(key, &member);
      // Only views and pointers are sorted, so no member is copied. The order is by bytes, which
      // puts "Z" before "a".
      std::ranges::sort(members, {}, &std::pair<std::string_view, const Json*>::first);
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        appendString(out, members[i].first);
        out += ':';
        appendValue(out, *members[i].second);
      }
      out += '}';
      break;
    }
    case Json::value_t::array:
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i) out += ',';
        appendValue(out, value[i]);
      }
      out += ']';
      break;
    case Json::value_t::string: appendString(out, value.get_ref<const std::string&>()); break;
    default: out += value.dump();
  }
}

}  // namespace

std::string marshalSorted(const Json& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

Json resetSettingsKeepingStores(const Json& currentSettings) {
  Json settings = resetSettings(currentSettings);
  if (currentSettings.is_object()) {
    const auto folder = currentSettings.find("settings_path");
    // Only a string is carried over; with any other value the default null stays.
    if (folder != currentSettings.end() && folder->is_string()) settings["settings_path"] = *folder;
  }
  return settings;
}

Result<std::string> setSettingsPath(std::string_view settingsFile, std::string_view folder) {
  auto read = readJsonFile("user_settings.json", settingsFile);
  if (!read) return std::unexpected(read.error());
  Json document = std::move(*read);
  if (!document.is_object()) return std::unexpected(errorf("настройки: ожидался объект JSON"));
  // operator[] adds a missing "settings" as null, so one test covers both a missing member and one
  // of the wrong type. Other settings are kept.
  if (!document["settings"].is_object()) document["settings"] = Json::object();
  document["settings"]["settings_path"] = std::string(folder);
  return marshalSorted(document);
}

}  // namespace zyrk::core
