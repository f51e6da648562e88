/*
 * Builds one record per card printing from the card file, writes records back as JSON and finds
 * them by id. expandAlts puts each card object behind a shared pointer, has cardFromJson read the
 * base record and copies that record for each alternate key, so a base and its alternates share
 * one source object. recordToJson starts from a copy of that source and lays the record's own
 * values over it. CardList takes over finished records and indexes them by id.
 */
#include "cards/card_record.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "cards/card_constants.h"
#include "common/go_format.h"
#include "common/utf8.h"

namespace zyrk::core {

namespace {

// A number as an int, cut towards zero and held within the int range (a cast of a larger
// value is undefined); anything else is 0.
int intOf(const Json& value) {
  if (!value.is_number()) return 0;
  const double number = value.get<double>();
  // NaN is the one value unequal to itself; it would slip past both range checks below and reach a
  // cast that is undefined for it.
  if (!(number == number)) return 0;
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(number);
}

int intMember(const Json& card, const char* name) {
  const auto it = card.find(name);
  return it == card.end() ? 0 : intOf(*it);
}

std::string textMember(const Json& card, const char* name) {
  const auto it = card.find(name);
  if (it == card.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // An id stored as the number 1001 reads as "1001"; fractions, booleans and null give an empty
  // string.
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

bool flagMember(const Json& card, const char* name) {
  const auto it = card.find(name);
  return it != card.end() && truthy(*it);
}

std::vector<std::string> textListMember(const Json& card, const char* name) {
  const auto it = card.find(name);
  return it == card.end() ? std::vector<std::string>{} : textsOf(*it);
}

// The card's ban entry for one printing key; nothing when the card has no ban map.
std::optional<bool> banOf(const Json& card, const std::string& key) {
  const auto it = card.find("ban");
  if (it == card.end() || !it->is_object()) return std::nullopt;
  const auto entry = it->find(key);
  // Once there is a ban map, a key it lacks means false, not nothing.
  return entry != it->end() && truthy(*entry);
}

}  // namespace

CardRecord cardFromJson(std::shared_ptr<const Json> source) {
  const Json& card = *source;
  CardRecord record;
  record.id = textMember(card, "id");
  record.name = textMember(card, "name");
  record.nameKey = collationKey(record.name);
  record.setId = intMember(card, "set_id");
  record.number = intMember(card, "number");
  record.cost = intMember(card, "cost");
  record.color = intMember(card, "color");
  record.rarity = intMember(card, "rarity");
  record.elite = flagMember(card, "elite");
  record.uniq = flagMember(card, "uniq");
  record.horde = flagMember(card, "horde");
  record.classes = textListMember(card, "class");
  record.type = intMember(card, "type");
  if (const auto icons = card.find("icons"); icons != card.end() && icons->is_object()) {
    for (const auto& [key, value] : icons->items()) {
      record.icons.emplace_back(key, value.is_number() ? value.get<double>() : 0.0);
    }
  }
  // Anything but an array of exactly three leaves hit without a value, which keeps "no strikes"
  // apart from three zeros.
  if (const auto hit = card.find("hit"); hit != card.end() && hit->is_array() && hit->size() == 3) {
    std::array<int, 3> strikes{};
    for (std::size_t i = 0; i < 3; ++i) strikes[i] = intOf((*hit)[i]);
    record.hit = strikes;
  }
  record.life = intMember(card, "life");
  record.move = intMember(card, "move");
  record.alts = textListMember(card, "alts");
  record.promos = textListMember(card, "promos");
  record.fmt = textMember(card, "fmt");
  record.tokens = textMember(card, "tokens");
  record.ban = banOf(card, "");
  record.source = std::move(source);
  return record;
}

Result<std::vector<CardRecord>> expandAlts(const Json& cardFile) {
  if (!cardFile.is_array()) return std::unexpected(errorf("карты: ожидался массив"));
  std::vector<CardRecord> records;
  // Room for one alternate per four cards, so 1000 cards reserve 1250 places; it is only an
  // estimate and the vector still grows when needed.
  records.reserve(cardFile.size() * 5 / 4);
  for (std::size_t i = 0; i < cardFile.size(); ++i) {
    if (!cardFile[i].is_object()) return std::unexpected(errorf("карты: элемент %d не объект", i));
    auto source = std::make_shared<const Json>(cardFile[i]);
    const std::size_t baseIndex = records.size();
    records.push_back(cardFromJson(source));
    // push_back below may move the records to new storage. The loop survives this because a moved
    // record takes its alts buffer along, so the keys stay where they are; the base itself is
    // looked up by index each time, as a reference to it would dangle.
    for (const std::string& key : records[baseIndex].alts) {
      CardRecord alternate = records[baseIndex];
      // Base "1001" with key "f" becomes "1001f", which splitCardId takes apart again at the first
      // non-digit.
      alternate.id += key;
      alternate.altto = records[baseIndex].id;
      alternate.alt = key;
      alternate.promo = std::ranges::find(alternate.promos, key) != alternate.promos.end();
      // An alternate gets a definite true or false even without a ban map, while its base then
      // keeps no value.
      alternate.ban = banOf(*source, key).value_or(false);
      records.push_back(std::move(alternate));
    }
  }
  return records;
}

Json recordToJson(const CardRecord& record) {
  Json out = record.source ? *record.source : Json::object();
  if (record.addon) return out;
  if (record.isBase()) {
    // Replaces the card's whole ban map with the single answer for this printing.
    if (record.ban) out["ban"] = *record.ban;
    out["alt"] = "";
    out["altto"] = nullptr;
    return out;
  }
  out["id"] = record.id;
  out["altto"] = *record.altto;
  out["alt"] = record.alt;
  out["prints"] = Json::object();
  out["promo"] = record.promo;
  out["ban"] = record.ban.value_or(false);
  return out;
}

std::pair<std::string_view, std::string_view> splitCardId(std::string_view id) {
  std::size_t digits = 0;
  while (digits < id.size() && std::isdigit(static_cast<unsigned char>(id[digits]))) ++digits;
  return {id.substr(0, digits), id.substr(digits)};
}

std::string picturePath(const CardRecord& record, const CardConstants& constants) {
  std::string suffix;
  // A suffix of "" from the constants is kept as it is; only a key without a suffix stands for
  // itself. Set 1, number 7, key "f" with no suffix and no fmt gives "cards/1/7f.jpg".
  if (!record.isBase()) suffix = std::string(constants.artSuffix(record.alt).value_or(record.alt));
  return "cards/" + std::to_string(record.setId) + "/" + std::to_string(record.number) + suffix + "." +
         (record.fmt.empty() ? std::string("jpg") : record.fmt);
}

CardList::CardList(std::vector<CardRecord> records) : records_(std::move(records)) {
  byId_.reserve(records_.size());
  // The keys are views of the ids inside records_, so records_ must not change after this. Moving
  // the list keeps the views good because the elements stay in place; a copy would point into the
  // old list, hence the deleted copy operations.
  for (std::size_t i = 0; i < records_.size(); ++i) byId_.insert_or_assign(records_[i].id, i);
}

const CardRecord* CardList::cardById(std::string_view id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &records_[it->second];
}

std::vector<const CardRecord*> CardList::cardById(std::span<const std::string> ids) const {
  std::vector<const CardRecord*> found;
  found.reserve(ids.size());
  // An unknown id adds a null pointer, so the answer lines up with ids by position.
  for (const std::string& id : ids) found.push_back(cardById(id));
  return found;
}

}  // namespace zyrk::core
