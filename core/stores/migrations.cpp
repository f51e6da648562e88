/*
 * Brings a stored JSON document up to a target version by running small edits in order.
 * runMigrations copies the document, compares each step's version with the one reached so far,
 * lets the step edit the copy and stamps its version; settingsMigrations and decksMigrations
 * supply the step lists. These lists must ascend, because a step listed after a newer one would be
 * skipped. Steps reach members by dotted paths through readPath, pathExists and writePath, and
 * take ids and times only from the context. An error discards the copy, and the caller's document
 * is not touched.
 */
#include "stores/migrations.h"

#include <array>
#include <charconv>
#include <optional>

#include "common/go_format.h"
#include "common/utf8.h"
#include "stores/store_documents.h"

namespace zyrk::core {

namespace {

constexpr std::string_view kVersionPath = "__internal__.migrations.version";

// The parts are views into path and live only as long as its text. There is at least one part even
// for a path without dots, which lets writePath use back() unchecked.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = path.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(path.substr(start, dot - start));
  }
  parts.push_back(path.substr(start));
  return parts;
}

struct Version {
  std::array<std::uint64_t, 3> parts{};
};

Result<Version> parseVersion(std::string_view text) {
  const auto malformed = [&] {
    std::string quoted = "\"";
    quoted.append(text).append("\"");
    return std::unexpected(errorf("Версия миграции не в формате x.y.z: %s", quoted));
  };
  std::string_view trimmed = text;
  while (!trimmed.empty() && isJsSpace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  while (!trimmed.empty() && isJsSpace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  Version version;
  const char* at = trimmed.data();
  const char* end = trimmed.data() + trimmed.size();
  for (int i = 0; i < 3; ++i) {
    if (at == end || *at < '0' || *at > '9') return malformed();
    auto [next, ec] = std::from_chars(at, end, version.parts[i]);
    if (ec != std::errc{}) return malformed();
    at = next;
    if (i < 2) {
      if (at == end || *at != '.') return malformed();
      ++at;
    }
  }
  if (at != end) return malformed();
  return version;
}

std::string versionText(const Json& document) {
  const Json* version = readPath(document, kVersionPath);
  if (!version) return "0.0.0";
  // A stamp that is not a string becomes its JSON text, so a number 5 turns into "5" and is then
  // refused by parseVersion instead of throwing here.
  return version->is_string() ? version->get<std::string>() : version->dump();
}

}  // namespace

const Json* readPath(const Json& document, std::string_view path) {
  const Json* current = &document;
  for (std::string_view part : splitPath(path)) {
    if (!current->is_object()) return nullptr;
    const auto it = current->find(std::string(part));
    if (it == current->end()) return nullptr;
    current = &*it;
    // Each part points into path, so a part that ends where path ends is the last one. Only there
    // may a null be returned as a found member.
    if (current->is_null() && part.data() + part.size() != path.data() + path.size()) return nullptr;
  }
  return current;
}

bool pathExists(const Json& document, std::string_view path) {
  return readPath(document, path) != nullptr;
}

void writePath(Json& document, std::string_view path, Json value) {
  const auto parts = splitPath(path);
  Json* current = &document;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!current->is_object()) *current = Json::object();
    Json& next = (*current)[std::string(parts[i])];
    if (!next.is_object()) next = Json::object();
    current = &next;
  }
  // The loop does not run for a path of one part, so the root itself may still be something other
  // than an object here.
  if (!current->is_object()) *current = Json::object();
  (*current)[std::string(parts.back())] = std::move(value);
}

Result<int> compareVersions(std::string_view a, std::string_view b) {
  auto left = parseVersion(a);
  if (!left) return std::unexpected(left.error());
  auto right = parseVersion(b);
  if (!right) return std::unexpected(right.error());
  // The first differing number decides, compared as a number: 5.2.10 is newer than 5.2.9.
  for (int i = 0; i < 3; ++i) {
    if (left->parts[i] != right->parts[i]) return left->parts[i] < right->parts[i] ? -1 : 1;
  }
  return 0;
}

Result<Migrated> runMigrations(const Json& document, const std::vector<MigrationStep>& steps,
                               std::string_view targetVersion, const MigrationContext& context,
                               std::string_view fileName) {
  // A document without a stamp was not written by the migrations: it is taken as current,
  // since running the oldest steps on it would empty it.
  if (!readPath(document, kVersionPath)) return Migrated{document, false};
  Migrated result{document, false};
  const std::string initial = versionText(result.document);
  auto fromNewer = compareVersions(initial, targetVersion);
  if (!fromNewer) return std::unexpected(fromNewer.error());
  if (*fromNewer > 0) {
    const std::string file = fileName.empty() ? std::string("хранилища") : std::string(fileName);
    return std::unexpected(
        errorf("Файл %s записан более новой версией программы (%s). Версия %s не может его "
               "прочитать; файл оставлен без изменений.",
               file, initial, targetVersion));
  }
  std::string current = initial;
  for (const MigrationStep& step : steps) {
    auto newer = compareVersions(step.version, current);
    if (!newer) return std::unexpected(newer.error());
    auto notPastTarget = compareVersions(step.version, targetVersion);
    if (!notPastTarget) return std::unexpected(notPastTarget.error());
    // With a document at 5.2.1 and a target of 6.2.0, the settings steps 5.0.9 and 5.2.1 are
    // skipped and 5.2.2, 5.2.3 and 6.2.0 run. The comparison uses current, not initial, so two
    // steps with the same version would not both run.
    if (*newer <= 0 || *notPastTarget > 0) continue;
    if (auto ran = step.run(result.document, context); !ran) {
      return std::unexpected(errorf("Ошибка миграции %s: %s", step.version, ran.error().message));
    }
    // The stamp comes after the step, since a step may replace the whole document, as the first
    // decks step does, and bring the old stamp back with it.
    writePath(result.document, kVersionPath, step.version);
    current = step.version;
    result.migrated = true;
  }
  auto againstTarget = compareVersions(current, targetVersion);
  if (!againstTarget) return std::unexpected(againstTarget.error());
  // The target may be newer than the last step. A document at 6.2.0 with a target of 6.3.0 runs no
  // settings step but is stamped 6.3.0, and the comparison below then reports it as migrated so
  // that the new stamp is not lost.
  if (*againstTarget != 0) writePath(result.document, kVersionPath, std::string(targetVersion));
  if (versionText(result.document) != initial) result.migrated = true;
  return result;
}

const std::vector<MigrationStep>& settingsMigrations() {
  static const std::vector<MigrationStep> steps = {
      {"5.0.9",
       [](Json& d, const MigrationContext& c) -> Result<void> {
         // Default settings carry no "user_uuid", so a new document gets its id here; an id
         // already present is kept.
         if (!pathExists(d, "settings.draft_options.user_uuid"))
           writePath(d, "settings.draft_options.user_uuid", c.newUuid());
         return {};
       }},
      {"5.2.1",
       [](Json& d, const MigrationContext&) -> Result<void> {
         for (const char* key : {"draft_key", "last_draft_key", "new_draft_key"}) {
           const std::string path = std::string("settings.draft_options.") + key;
           if (!pathExists(d, path)) writePath(d, path, "");
         }
         return {};
       }},
      {"5.2.2",
       [](Json& d, const MigrationContext&) -> Result<void> {
         if (!pathExists(d, "settings.draft_options.last_full_draft"))
           writePath(d, "settings.draft_options.last_full_draft", nullptr);
         return {};
       }},
      {"5.2.3",
       [](Json& d, const MigrationContext&) -> Result<void> {
         // This replaces whatever is there, including the empty string that step 5.2.1 may just
         // have written: from this version on the member is a list.
         writePath(d, "settings.draft_options.last_draft_key", Json::array());
         return {};
       }},
      {"6.2.0",
       [](Json& d, const MigrationContext&) -> Result<void> {
         // These three are overwritten without a look at the old values. defaultSettings holds the
         // same values, and a new document passes through this step too, so a changed default
         // there would be undone here.
         writePath(d, "settings.other_options.screenshot_size", 1);
         writePath(d, "settings.other_options.screenshot_quality", 98);
         writePath(d, "settings.other_options.collection_all_filters", false);
         return {};
       }},
  };
  return steps;
}

namespace {

bool isRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Two or four decimal digits at the front of text, as a number.
std::optional<int> digitsAt(std::string_view text, std::size_t count) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// White space, "от", white space and DD-MM-YYYY at the front of text: {year, month, day}.
std::optional<std::array<int, 3>> dateAfterBrace(std::string_view text) {
  constexpr std::string_view kFrom = "от";
  // Moves the view past the white space and tells whether there was any; both places in the
  // pattern need at least one.
  const auto skipSpace = [](std::string_view& rest) {
    const std::size_t start = rest.size();
    while (!rest.empty() && isRegexSpace(rest.front())) rest.remove_prefix(1);
    return rest.size() < start;
  };
  if (!skipSpace(text) || !text.starts_with(kFrom)) return std::nullopt;
  text.remove_prefix(kFrom.size());
  if (!skipSpace(text)) return std::nullopt;
  const auto day = digitsAt(text, 2);
  // substr throws when its start lies beyond the end, so the offsets are clamped; a short text
  // then gives an empty view, which digitsAt refuses.
  const auto month = digitsAt(text.substr(std::min<std::size_t>(3, text.size())), 2);
  const auto year = digitsAt(text.substr(std::min<std::size_t>(6, text.size())), 4);
  // text[2] and text[5] are read only once the year was found, which proves at least ten
  // characters. " от 05-03-2021" gives {2021, 3, 5}, and text after the year is ignored.
  if (!day || !month || !year || text[2] != '-' || text[5] != '-') return std::nullopt;
  return std::array<int, 3>{*year, *month, *day};
}

// The creation date written in a deck's name: the first "}" that closes a part in curly braces
// and is followed by white space, "от", white space and DD-MM-YYYY. Scanned by hand in one pass:
// a regular expression backtracks over a long name deep enough to overflow the stack.
std::optional<std::array<int, 3>> dateInName(std::string_view name) {
  bool braceOpen = false;  // a "{" since the last "}"
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '{') {
      braceOpen = true;
    } else if (name[i] == '}') {
      if (braceOpen) {
        if (const auto date = dateAfterBrace(name.substr(i + 1))) return date;
      }
      // Each "}" uses up the open brace. In "{a} x {b} от 01-02-2020" the first one is followed by
      // "x" and fails, then the second "{" opens a new part whose end gives the date.
      braceOpen = false;
    }
  }
  return std::nullopt;
}

Result<void> tagDecks(Json& d, const MigrationContext& c) {
  writePath(d, "decks.tags", defaultDeckTags());
  const Json* existing = readPath(d, "decks.decks");
  Json decks = existing && existing->is_array() ? *existing : Json::array();
  for (Json& deck : decks) {
    if (!deck.is_object()) continue;
    // The type is tested first because value() with a string default throws when the member exists
    // with another type. Such a name counts as empty.
    const std::string name =
        deck.value("name", Json("")).is_string() ? deck.value("name", std::string()) : std::string();
    if (const auto date = dateInName(name)) {
      deck["date"] = c.localMidnightMs((*date)[0], (*date)[1], (*date)[2]);
    } else {
      deck["date"] = c.nowMs();
    }
    const std::string lower = toLower(name);
    Json tags = Json::array();
    // The first match wins, so a name with both words gets only the draft tag. A name with
    // neither, or an empty one, counts as constructed.
    if (lower.find("драфт") != std::string::npos) {
      tags.push_back("Драфт");
    } else if (lower.find("силед") != std::string::npos) {
      tags.push_back("Силед");
    } else {
      tags.push_back("Констрактед");
    }
    const auto cards = deck.find("cards");
    // Entries of "cards" are counted: 29 give the "В работе" tag, 30 do not. A deck without a card
    // list counts as 0 and gets it.
    const std::size_t count = cards != deck.end() && cards->is_array() ? cards->size() : 0;
    if (count < 30) tags.push_back("В работе");
    deck["tags"] = tags;
  }
  writePath(d, "decks.decks", decks);
  return {};
}

}  // namespace

const std::vector<MigrationStep>& decksMigrations() {
  static const std::vector<MigrationStep> steps = {
      {"0.4.0",
       [](Json& d, const MigrationContext&) -> Result<void> {
         // Everything except "__internal__" is replaced by the default document, so decks stamped
         // below 0.4.0 are dropped. This is why runMigrations must not treat a document without a
         // stamp as an old one.
         Json reset = defaultDocument(Store::Decks);
         if (d.is_object() && d.contains("__internal__")) reset["__internal__"] = d["__internal__"];
         d = std::move(reset);
         return {};
       }},
      {"0.9.1", tagDecks},
      {"6.6.0",
       [](Json& d, const MigrationContext&) -> Result<void> {
         Json* decks = nullptr;
         // operator[] on a non-const document would add a missing member, so each level is checked
         // with contains before it is entered.
         if (d.is_object() && d.contains("decks") && d["decks"].is_object() && d["decks"].contains("decks")) {
           decks = &d["decks"]["decks"];
         }
         if (decks && decks->is_array()) {
           for (Json& deck : *decks) {
             if (deck.is_object()) deck["side"] = Json::array();
           }
         }
         return {};
       }},
  };
  return steps;
}

std::string uuidV4(const std::array<std::uint8_t, 16>& random) {
  std::array<std::uint8_t, 16> bytes = random;
  // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become 10, the
  // variant: 0xAB turns into 0x4B and 0xFF into 0xBF. The other 122 bits stay as given.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace zyrk::core
