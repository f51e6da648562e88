#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// A map of the constants file: keys with their labels, in JavaScript key order.
using LabelMap = std::vector<std::pair<std::string, std::string>>;

// The parsed constants file.
class CardConstants {
 public:
  static Result<CardConstants> fromJson(const Json& document);

  const Json& json() const { return json_; }

  // Set ids with their names, in ascending numeric order.
  const std::vector<std::pair<int, std::string>>& sets() const { return sets_; }
  // The set ids alone, ascending: the positions the deck code counts sets by.
  std::vector<int> setIds() const;
  const std::vector<std::string>& setsRotated() const { return setsRotated_; }
  const LabelMap& rarities() const { return rarities_; }
  const LabelMap& colors() const { return colors_; }
  const LabelMap& eliteness() const { return eliteness_; }
  const LabelMap& alternatives() const { return alternatives_; }
  const std::vector<std::string>& userAlternatives() const { return userAlternatives_; }
  const LabelMap& creatureTypes() const { return creatureTypes_; }
  const LabelMap& collectionCounts() const { return collectionCounts_; }
  const LabelMap& orders() const { return orders_; }
  const LabelMap& icons() const { return icons_; }
  const LabelMap& tagColors() const { return tagColors_; }
  const Json& ttsOptions() const { return json_.at("tts_options"); }
  const std::vector<std::string>& draftBanned() const { return draftBanned_; }

  // The file-name suffix of an alternate-art key, when the constants give one (it may be "").
  std::optional<std::string_view> artSuffix(std::string_view altKey) const;

 private:
  Json json_;
  std::vector<std::pair<int, std::string>> sets_;
  std::vector<std::string> setsRotated_;
  LabelMap rarities_, colors_, eliteness_, alternatives_, creatureTypes_, collectionCounts_, orders_, artSuffix_,
      icons_, tagColors_;
  std::vector<std::string> userAlternatives_, draftBanned_;
};

}  // namespace zyrk::core
