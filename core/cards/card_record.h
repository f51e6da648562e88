#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

class CardConstants;

// One printing of a card: a base print or one of its alternate arts.
struct CardRecord {
  std::string id;
  std::string name;
  int setId = 0;
  int number = 0;
  int cost = 0;
  int color = 0;
  int rarity = 0;
  bool elite = false;
  bool uniq = false;
  bool horde = false;
  std::vector<std::string> classes;
  int type = 0;
  std::vector<std::pair<std::string, double>> icons;
  std::optional<std::array<int, 3>> hit;
  int life = 0;
  int move = 0;
  std::vector<std::string> alts;
  std::vector<std::string> promos;
  std::string fmt;     // picture extension; empty means "jpg"
  std::string tokens;  // search stems, each preceded by one space
  std::string nameKey;  // collation key of the name, for the name order

  std::string alt;                   // alternate-art key; empty for a base print
  std::optional<std::string> altto;  // base id of an alternate; nothing for a base print
  bool promo = false;
  std::optional<bool> ban;  // nothing when the card has no ban map
  bool addon = false;       // from a test addon: taken as it is, not expanded

  // The card's object as the file gives it; members the program does not read travel with it.
  std::shared_ptr<const Json> source;

  bool isBase() const { return !altto.has_value(); }
};

// Reads a card object's members into a base record (alt "", altto null, ban of the "" key).
CardRecord cardFromJson(std::shared_ptr<const Json> card);

// One record per printing, in file order: each base print followed by its alternates.
Result<std::vector<CardRecord>> expandAlts(const Json& cardFile);

// The record as the page sees it: the card's members in file order with the record's own
// values (id, ban, prints) in place, then the members the expansion adds.
Json recordToJson(const CardRecord& record);

// Splits a printing id into its base id (leading digits) and alternate key (the rest).
std::pair<std::string_view, std::string_view> splitCardId(std::string_view id);

// The picture of a record below the resources folder: "cards/SET/NUMBER" + suffix + "." + ext.
std::string picturePath(const CardRecord& record, const CardConstants& constants);

// The expanded records with a lookup by id (a later record wins over an earlier one).
class CardList {
 public:
  CardList() = default;
  CardList(const CardList&) = delete;
  CardList& operator=(const CardList&) = delete;
  CardList(CardList&&) = default;
  CardList& operator=(CardList&&) = default;
  explicit CardList(std::vector<CardRecord> records);

  std::span<const CardRecord> records() const { return records_; }
  std::size_t size() const { return records_.size(); }

  const CardRecord* cardById(std::string_view id) const;
  std::vector<const CardRecord*> cardById(std::span<const std::string> ids) const;

 private:
  std::vector<CardRecord> records_;
  std::unordered_map<std::string_view, std::size_t> byId_;
};

}  // namespace zyrk::core
