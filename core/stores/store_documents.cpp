/*
 * Supplies each store's name, file name and starting document. defaultDocument wraps the defaults
 * for a store without a file, while resetSettings builds bare settings with no version stamp
 * around them. For settings and decks the defaults are not complete by themselves: the migration
 * steps add members such as "user_uuid" and the deck tags when they run on a new document.
 */
#include "stores/store_documents.h"

namespace zyrk::core {

std::string_view storeName(Store store) {
  // There is no default case, so a compiler can warn when a new store is not handled; a value
  // outside the enumeration gives an empty name.
  switch (store) {
    case Store::Settings: return "settings";
    case Store::Cards: return "cards";
    case Store::Decks: return "decks";
    case Store::Featured: return "featured";
  }
  return {};
}

std::optional<Store> storeFromName(std::string_view name) {
  // The search goes through kStores and storeName, so a store is found only if it is in that list.
  // The match is exact, including case.
  for (Store store : kStores) {
    if (storeName(store) == name) return store;
  }
  return std::nullopt;
}

std::string_view storeFileName(Store store) {
  switch (store) {
    case Store::Settings: return "user_settings.json";
    case Store::Cards: return "user_cards.json";
    case Store::Decks: return "user_decks.json";
    case Store::Featured: return "featured.json";
  }
  return {};
}

namespace {

// The filter panel's options, shared by the encyclopedia and the deck builder.
Json filterOptions() {
  Json o = Json::object();
  o["searchQuery"] = "";
  o["sortOrder"] = "num";
  o["sortAsc"] = 1;
  o["cardSize"] = 180;
  o["showSelected"] = false;
  o["onlyBase"] = false;
  o["dimAbsent"] = true;
  o["showCount"] = true;
  o["showPrice"] = false;
  o["onlyWithCost"] = false;
  o["featuredOnly"] = false;
  o["filterNot"] = false;
  o["proMode"] = false;
  for (const char* section :
       {"rarities", "colors", "sets", "eliteness", "costs", "creature_types", "collection", "classes", "ldb", "moves",
        "alts", "lifes", "min_hits", "mid_hits", "max_hits", "icons"}) {
    // Makes names such as "details_rarities". This list and the one below differ: "collection" and
    // "alts" here stand against "collection_counts" and "collection_alts" there, so one list
    // cannot serve both loops.
    o[std::string("details_") + section] = false;
  }
  for (const char* selection :
       {"sets", "rarities", "colors", "eliteness", "costs", "classes", "moves", "lifes", "min_hits", "mid_hits",
        "max_hits", "creature_types", "collection_counts", "collection_alts", "icons", "ldb"}) {
    o[selection] = Json::array();
  }
  return o;
}

}  // namespace

Json defaultSettings() {
  Json settings = Json::object();
  settings["settings_path"] = nullptr;
  settings["collection_options"] = filterOptions();

  // A second, separate copy of the shared options. The next four lines override values already set
  // by filterOptions, so they must follow this call; the members after them exist only here.
  Json deckbuilding = filterOptions();
  deckbuilding["onlyBase"] = true;
  deckbuilding["showCount"] = false;
  deckbuilding["dimAbsent"] = false;
  deckbuilding["cardSize"] = 140;
  deckbuilding["deckSize"] = 130;
  deckbuilding["filter_tags"] = Json::array();
  deckbuilding["details_deck_filter"] = false;
  deckbuilding["order"] = 0;
  settings["deckbuilding_options"] = deckbuilding;

  // "user_uuid", "last_draft_key" and "new_draft_key" are absent on purpose of the version stamp:
  // settings steps 5.0.9, 5.2.1 and 5.2.3 create them in a new document.
  Json draft = Json::object();
  for (const char* text : {"name", "draft_key", "key", "cardPoolName"}) draft[text] = "";
  draft["step"] = 0;
  draft["bots"] = 7;
  draft["players"] = 8;
  for (const char* none : {"type", "look_at", "draft_id", "last_boosters", "last_full_draft"}) draft[none] = nullptr;
  draft["current_booster"] = -1;
  draft["method"] = "motd";
  draft["variant"] = "draft";
  Json sizes = Json::object();
  sizes["booster"] = 180;
  sizes["draftdeck"] = 130;
  sizes["deck"] = 160;
  sizes["side"] = 130;
  draft["cardSize"] = sizes;
  draft["boosters_set"] = Json::array({"40", "50", "50", "", "", ""});
  for (const char* list : {"boosters", "own_cards", "side", "their_cards", "cardPool"}) draft[list] = Json::array();
  draft["useCardPool"] = false;
  settings["draft_options"] = draft;

  Json deal = Json::object();
  deal["deck_id"] = nullptr;
  deal["cardSize"] = 160;
  deal["mulligan"] = 0;
  deal["deal"] = Json::array();
  deal["deck"] = Json::array();
  deal["order"] = 0;
  deal["field"] = Json::array();
  // Fifteen nulls fix the length of the field, so positions 0 to 14 exist from the start and can
  // be filled in any order.
  for (int i = 0; i < 15; ++i) deal["field"].push_back(nullptr);
  deal["filter_tags"] = Json::array();
  deal["searchQuery"] = "";
  settings["deal_options"] = deal;

  Json other = Json::object();
  // A reset takes these values straight from here, whereas a new document has them written again
  // by settings step 6.2.0. Both places must agree.
  other["screenshot_size"] = 1;
  other["screenshot_quality"] = 98;
  other["collection_all_filters"] = false;
  settings["other_options"] = other;
  return settings;
}

Json defaultDocument(Store store) {
  Json document = Json::object();
  // The stores with migrations start at the first version, so that every step runs on them.
  const auto firstVersion = [&] { document["__internal__"]["migrations"]["version"] = "0.0.0"; };
  // Cards and Featured get no stamp, so runMigrations would hand them back unchanged. The decks
  // document starts without "tags", which step 0.9.1 adds.
  switch (store) {
    case Store::Settings:
      document["settings"] = defaultSettings();
      firstVersion();
      break;
    case Store::Cards: document["cards"] = Json::object(); break;
    case Store::Decks:
      document["decks"] = Json::object();
      document["decks"]["decks"] = Json::array();
      firstVersion();
      break;
    case Store::Featured:
      document["featured"] = Json::object();
      document["featured"][""] = Json::array();
      break;
  }
  return document;
}

Json resetSettings(const Json& currentSettings) {
  Json settings = defaultSettings();
  if (currentSettings.is_object()) {
    const auto draft = currentSettings.find("draft_options");
    // contains comes first because at() throws on a missing member. The id is copied as it is,
    // whatever its type; all other old settings are dropped.
    if (draft != currentSettings.end() && draft->is_object() && draft->contains("user_uuid")) {
      settings["draft_options"]["user_uuid"] = draft->at("user_uuid");
    }
  }
  return settings;
}

Json defaultDeckTags() {
  // tagDecks assigns "В работе", "Констрактед", "Драфт" and "Силед" by their text, so a spelling
  // changed here must be changed there too.
  return Json::array(
      {"Избранное", "В работе", "Констрактед", "Драфт", "Силед", "Импорт", "Эксперимент", "Фан", "Архив"});
}

}  // namespace zyrk::core
