#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cards/card_record.h"
#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// What a tabletop saved object is made of; cards one per copy, in list order.
struct TabletopDeck {
  std::vector<const CardRecord*> main;
  std::vector<const CardRecord*> side;
  std::string description;              // "Констрактед" or "Драфт"
  std::vector<const CardRecord*> pool;  // a limited pool carried in the script; may be empty
  std::string signingSeed;              // 64 hex digits of an Ed25519 seed; empty: no signature
};

// A uniform random integer from 0 to bound - 1.
using RandomBelow = std::function<std::uint32_t(std::uint32_t bound)>;

// The card's position on the sheets of 69: CardID = sheet number × 100 + place on the sheet.
int tabletopCardId(int setId, int number);
int tabletopSheetNumber(int setId, int number);

// The script's code lines: the pool's deck code without "#", rot13, in "--" lines of 32; with a
// seed, "--#sign" and the Ed25519 signature of the scrambled text in four lines of 32 digits.
Result<std::string> poolScript(const std::vector<const CardRecord*>& pool, const std::string& signingSeed,
                               const Json& ttsOptions);

// The script that lets the table program take the side cards out of the deck.
std::string_view sideScript();

// The saved object as compact JSON, built from copies of the option templates.
Result<std::string> writeTabletopDeck(const TabletopDeck& deck, const Json& ttsOptions, const RandomBelow& random);

}  // namespace zyrk::core
