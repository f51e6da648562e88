/*
 * Writes a deck as the JSON of a saved tabletop object: a container with its cards, picture
 * sheets, tags and a Lua script. Templates, paths and tag names come from the options, and the
 * code fills in what differs per deck and card. The script carries the card pool as comment lines,
 * signed when a seed is given, followed by the side deck's menu code if there is a side. A bad
 * signing seed stops the export before any JSON is built.
 */
#include "decks/tabletop_export.h"

#include <sodium.h>

#include <array>
#include <cstdio>

#include "decks/deck_formats.h"

namespace zyrk::core {

namespace {

constexpr int kSheetSize = 69;
constexpr std::size_t kLineLength = 32;

// Returns a reference into the object or to a shared null, so the object has to outlive the
// result. Since null is not an object either, lookups can be nested without checks between them.
const Json& member(const Json& object, const char* name) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(name);
  return it == object.end() ? kNull : *it;
}

// Returns a copy, so callers can fill in the template without changing the options.
Json templateOf(const Json& options, const char* name) {
  const Json& found = member(options, name);
  return found.is_object() ? found : Json::object();
}

// A tag from one of the option maps; null when the map has no such key.
Json tag(const Json& options, const char* map, const std::string& key) {
  const Json& value = member(member(options, map), key.c_str());
  return value.is_null() ? Json() : value;
}

std::string text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Pads to six hex digits, so 255 becomes "0000ff"; with the terminator that takes seven of the
// eight bytes.
std::string guid(const RandomBelow& random) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%06x", random(16777215));
  return buffer;
}

// Splits the body into Lua comments of up to 32 characters after the dashes. The line break goes
// before a line and only when the script already has text, so the script neither starts nor ends
// with an empty line.
void appendLines(std::string& script, std::string_view body) {
  for (std::size_t at = 0; at < body.size(); at += kLineLength) {
    if (!script.empty()) script += '\n';
    script += "--";
    script += body.substr(at, kLineLength);
  }
}

// Lua for the context menu entry that takes the side cards out of the deck. It finds them by the
// tag "Side", which has to match the one set in writeTabletopDeck. Cards land beside the deck,
// each higher one by its index, and the break leaves the tag loop so that a card is taken once.
constexpr std::string_view kSideScript = R"(function onLoad()
  self.addContextMenuItem("Убрать сайд", removeSide)
end

function removeSide()
  local position = self.getPosition()
  local bounds = self.getBounds()
  for i, object in ipairs(self.getObjects()) do
    for _, tag in ipairs(object.tags or {}) do
      if tag == "Side" then
        self.takeObject({
          guid = object.guid,
          smooth = false,
          position = {
            position.x + bounds.size.x * 1.2,
            position.y + bounds.size.y + 0.1 * i,
            position.z
          }
        })
        break
      end
    end
  end
end)";

}  // namespace

// Card numbers start at 1, so with 69 cards to a sheet card 69 of set 3 is on sheet 30 and card 70
// on sheet 31. The factor 10 leaves room for ten sheets, or 690 numbers, before the next set's
// range begins.
int tabletopSheetNumber(int setId, int number) {
  return setId * 10 + (number - 1) / kSheetSize;
}

// The last two digits are the place on the sheet from 0, and the rest is the sheet number: card 70
// of set 3 gives 3100. Dividing by 100 has to give back the key used in CustomDeck.
int tabletopCardId(int setId, int number) {
  return tabletopSheetNumber(setId, number) * 100 + (number - 1) % kSheetSize;
}

std::string_view sideScript() {
  return kSideScript;
}

Result<std::string> poolScript(const std::vector<const CardRecord*>& pool, const std::string& signingSeed,
                               const Json& ttsOptions) {
  // An empty pool is not an error; it gives an empty script, and the seed is not looked at.
  if (pool.empty()) return std::string();
  std::vector<int> setKeys;
  if (const Json& sets = member(ttsOptions, "sets"); sets.is_object()) {
    for (const auto& [key, value] : sets.items()) {
      if (isArrayIndexKey(key)) setKeys.push_back(std::stoi(key));
    }
  }
  std::vector<CodeGroup> groups;
  for (const CardRecord* card : pool) groups.push_back({1, card->setId, card->number});
  const std::string scrambled = rot13(encodeDeckCode(groups, setKeys).substr(1));
  std::string script;
  appendLines(script, scrambled);
  if (signingSeed.empty()) return script;

  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  std::size_t seedLength = 0;
  // The length is checked as well as the digits, because a shorter string of valid hex would
  // decode without error and leave the rest of the seed zero.
  if (signingSeed.size() != seed.size() * 2 ||
      sodium_hex2bin(seed.data(), seed.size(), signingSeed.data(), signingSeed.size(), nullptr, &seedLength, nullptr) !=
          0 ||
      seedLength != seed.size()) {
    return std::unexpected(Error{"неверный ключ подписи"});
  }
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return std::unexpected(Error{"не удалось подписать пул"});
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
  // The signature covers the scrambled text alone, without the dashes and line breaks. Whoever
  // checks it has to strip those and join the lines first.
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(scrambled.data()),
                       scrambled.size(), secretKey.data());
  // Wipes the key material with sodium's own call, since the compiler may drop a plain memset on
  // memory that is not read again.
  sodium_memzero(secretKey.data(), secretKey.size());
  sodium_memzero(seed.data(), seed.size());
  std::array<char, crypto_sign_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), signature.data(), signature.size());
  script += "\n--#sign";
  appendLines(script, std::string_view(hex.data(), crypto_sign_BYTES * 2));
  return script;
}

Result<std::string> writeTabletopDeck(const TabletopDeck& deck, const Json& ttsOptions, const RandomBelow& random) {
  auto script = poolScript(deck.pool, deck.signingSeed, ttsOptions);
  if (!script) return std::unexpected(script.error());
  if (!deck.side.empty()) {
    if (!script->empty()) *script += '\n';
    *script += kSideScript;
  }

  Json root = templateOf(ttsOptions, "root_base");
  Json object = templateOf(ttsOptions, "deck_base");
  // The deck draws its GUID before the cards do, so with a repeatable random source changing this
  // order changes the GUIDs in the output.
  object["GUID"] = guid(random);
  object["Description"] = deck.description;
  object["LuaScript"] = *script;

  const std::string path = text(member(ttsOptions, "path"));
  const Json& setPaths = member(ttsOptions, "set_path");
  const Json& suffixes = member(ttsOptions, "suffix");
  const Json view = templateOf(ttsOptions, "custom_view");
  // Sheets in file names count from 1 within the set, so card 70 of set 3 is on "3-2" plus the
  // set's suffix. A set's own path replaces the general one for the face only; the back comes from
  // the general path.
  const auto sheet = [&](const CardRecord& card) {
    const std::string set = std::to_string(card.setId);
    const Json& setPath = member(setPaths, set.c_str());
    const std::string base = setPath.is_string() ? setPath.get<std::string>() : path;
    Json copy = view;
    copy["FaceURL"] = base + set + "-" + std::to_string((card.number - 1) / kSheetSize + 1) +
                      text(member(suffixes, set.c_str())) + ".jpg";
    copy["BackURL"] = path + "back.jpg";
    return copy;
  };

  // The side goes first, so an index below side.size() is enough to tell a side card when the tags
  // are set.
  std::vector<const CardRecord*> all = deck.side;
  all.insert(all.end(), deck.main.begin(), deck.main.end());
  Json ids = Json::array(), sheets = Json::object(), objects = Json::array();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const CardRecord& card = *all[i];
    const std::string sheetKey = std::to_string(tabletopSheetNumber(card.setId, card.number));
    const Json face = sheet(card);
    ids.push_back(tabletopCardId(card.setId, card.number));
    // Cards on the same sheet write the same entry again, so the deck lists each sheet once, while
    // each card also carries its own sheet under the same key.
    sheets[sheetKey] = face;

    Json tags = Json::array(
        {"Card", tag(ttsOptions, "rarity", std::to_string(card.rarity)),
         tag(ttsOptions, "color", std::to_string(card.color)), tag(ttsOptions, "sets", std::to_string(card.setId)),
         tag(ttsOptions, "creature_types", std::to_string(card.type)), "Cost_" + std::to_string(card.cost),
         std::string("Elite_") + (card.elite ? "true" : "false"),
         std::string("Uniq_") + (card.uniq ? "true" : "false")});
    if (i < deck.side.size()) tags.push_back("Side");
    Json cardObject = templateOf(ttsOptions, "card_base");
    cardObject["GUID"] = guid(random);
    cardObject["CardID"] = tabletopCardId(card.setId, card.number);
    cardObject["Nickname"] = card.name;
    cardObject["Tags"] = std::move(tags);
    cardObject["CustomDeck"] = Json::object({{sheetKey, face}});
    objects.push_back(std::move(cardObject));
  }
  object["DeckIDs"] = std::move(ids);
  object["CustomDeck"] = std::move(sheets);
  object["ContainedObjects"] = std::move(objects);
  root["ObjectStates"] = Json::array({std::move(object)});
  // Writes compact JSON and replaces invalid UTF-8, for example in a name or description, where
  // the default handler would throw.
  return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zyrk::core
