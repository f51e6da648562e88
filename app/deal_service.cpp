/*
 * Keeps the practice deal of the selected deck: hand, remaining deck and field are stored in one
 * settings group, while the tapped and flipped marks live only in this service. Actions that
 * change the table go through edit, which copies the group, applies the change, stores it if there
 * was one and builds the page's view from it. The view is then completed with the marks and the
 * deck's name. Changes to marks are made inside the edit, before that step, so the returned view
 * already shows them.
 */
#include "deal_service.h"

#include <QRandomGenerator>

#include "common/number_text.h"
#include "deal/deal.h"
#include "decks/deck_column.h"
#include "statistics_service.h"

namespace zyrk::app {

namespace deal = core::deal;
using core::Json;

namespace {

constexpr char kGroup[] = "deal_options";

double platformRandom() {
  return QRandomGenerator::global()->generateDouble();
}

// A missing member counts as an empty list. The id is kept on its line even if the library has no
// such card.
std::vector<protocol::DeckLineView> dealLines(const Json& options, const char* member, const core::CardList& cards,
                                              int order) {
  std::vector<protocol::DeckLineView> lines;
  const auto it = options.find(member);
  for (const deal::DealLine& line : deal::dealLines(it != options.end() ? *it : Json::array(), cards, order))
    lines.push_back(deckLineView(line.id, cards.cardById(line.id), line.count, line.overLimit));
  return lines;
}

// Whether the stored table holds the cards of this main list: the known ones (as a deal takes
// them) or all of them (as a mulligan does). A deck edited since is dealt anew.
bool dealtFrom(const Json& options, const std::vector<std::string>& main, const core::CardList& cards) {
  std::vector<std::string> held;
  for (const char* member : {"deal", "deck"}) {
    const auto it = options.find(member);
    if (it != options.end()) std::ranges::move(core::textsOf(*it), std::back_inserter(held));
  }
  for (const auto& slot : deal::field(options)) {
    if (slot) held.push_back(*slot);
  }
  // Compared as sorted lists, so order is ignored but the number of copies counts. For a main list
  // of A, A and an unknown X, a table holding A, A, X or just A, A matches; one holding A, X does
  // not, and the deck is dealt anew.
  std::vector<std::string> all = main, known;
  std::ranges::copy_if(main, std::back_inserter(known), [&](const std::string& id) { return cards.cardById(id); });
  for (auto* list : {&held, &all, &known}) std::ranges::sort(*list);
  return held == all || held == known;
}

// Reads a stored number defensively: missing, fractional or non-numeric values give 0, and
// integers are held within 0 to 1000, so -3 becomes 0 and 5000 becomes 1000.
int wholeMember(const Json& options, const char* member) {
  const auto it = options.find(member);
  return it != options.end() && it->is_number_integer()
             ? static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 1000))
             : 0;
}

}  // namespace

protocol::DealView dealView(const Json& options, const core::CardList& cards) {
  const auto field = deal::field(options);
  // Used below as an index into the order names and labels, so it must stay in range: a stored 7
  // is taken as 4.
  const int order = std::clamp(wholeMember(options, "order"), 0, 4);
  const int mulligans = wholeMember(options, "mulligan");
  const deal::CrystalLine crystals = deal::crystals(field, mulligans, cards);
  protocol::DealView view;
  const auto deckId = options.find("deck_id");
  if (deckId != options.end() && deckId->is_number_integer()) view.deckId = deckId->get<std::int64_t>();
  view.mulligan = mulligans;
  view.order = std::string(deal::kOrders[static_cast<std::size_t>(order)]);
  view.orderLabel = core::deck_column::kOrderLabels[static_cast<std::size_t>(order)];
  view.hand = dealLines(options, "deal", cards, order);
  view.rest = dealLines(options, "deck", cards, order);
  view.spacing = core::deck_column::spacing(view.hand.size());
  // Blank marks, one for each slot; the options hold none, and complete() puts in the service's
  // own.
  view.marks.assign(deal::kSlots, {});
  const auto broken = deal::ruleBreaks(field, cards);
  for (std::size_t i = 0; i < deal::kSlots; ++i) {
    view.field.push_back(field[i]);
    view.breaks.push_back(broken[i]);
  }
  view.crystals = {.elements = {crystals.elements.begin(), crystals.elements.end()},
                   .first = {crystals.first.gold, crystals.first.silver},
                   .second = {crystals.second.gold, crystals.second.silver},
                   .rating = core::toFixed(crystals.rating, 1)};
  view.statistics = statistics::lines(deal::squadStatistics(field, cards));
  return view;
}

std::vector<std::string> DealService::selectedMain() const {
  const auto lists = decks.lists(decks.selected());
  return lists ? lists->main : std::vector<std::string>{};
}

// The change returns whether the group is to be stored. On false nothing is written, yet the
// caller still gets a full view, so a refused action simply shows the table again.
template <class Edit>
protocol::DealView DealService::edit(const CardLibrary& cards, Edit change) {
  Json group = stores.group(kGroup);
  if (change(group)) stores.setSettingsGroup(kGroup, group);
  return complete(dealView(group, cards.cards));
}

protocol::DealView DealService::complete(protocol::DealView view) const {
  view.marks.assign(marks.begin(), marks.end());
  // An empty slot carries no marks, whatever happened to it.
  for (std::size_t i = 0; i < view.field.size() && i < view.marks.size(); ++i) {
    // Blanks the view's copy only; the service's marks are left as they are.
    if (!view.field[i]) view.marks[i] = {};
  }
  if (const auto lists = decks.lists(decks.selected())) view.deckName = lists->name;
  return view;
}

// Opens the table for the selected deck, or returns nothing if that deck has no lists. Marks are
// cleared either way, even when the stored table is kept.
std::optional<protocol::DealView> DealService::enter(const CardLibrary& cards) {
  const auto selected = decks.selected();
  if (!decks.lists(selected)) return std::nullopt;
  clearMarks();
  return edit(cards, [&](Json& group) {
    // The stored table is kept only if it has this deck's id and still holds its cards. The id is
    // compared first; a missing one reads as null and never equals a number.
    if (group.value("deck_id", Json()) == Json(*selected) && dealtFrom(group, selectedMain(), cards.cards))
      return false;
    deal::dealAnew(group, selectedMain(), static_cast<int>(*selected), cards.cards, platformRandom);
    return true;
  });
}

protocol::DealView DealService::view(const CardLibrary& cards) const {
  return complete(dealView(stores.group(kGroup), cards.cards));
}

protocol::DealView DealService::dealAnew(const CardLibrary& cards) {
  return edit(cards, [&](Json& group) {
    const auto selected = decks.selected();
    // With no deck to deal from, both the table and its marks stay.
    if (!decks.lists(selected)) return false;
    deal::dealAnew(group, selectedMain(), static_cast<int>(*selected), cards.cards, platformRandom);
    clearMarks();
    return true;
  });
}

protocol::DealView DealService::mulligan(const CardLibrary& cards) {
  return edit(cards, [&](Json& group) {
    // A refused mulligan changes nothing, so the marks are cleared only after it has gone through.
    if (!deal::mulligan(group, selectedMain(), platformRandom)) return false;
    clearMarks();
    return true;
  });
}

protocol::DealView DealService::nextOrder(const CardLibrary& cards) {
  return edit(cards, [](Json& group) {
    deal::nextOrder(group);
    return true;
  });
}

protocol::DealView DealService::place(const std::string& from, const std::string& id, const CardLibrary& cards) {
  // Any source other than "deal" is taken as the remaining deck.
  return edit(cards, [&](Json& group) { return deal::placeCard(group, from == "deal" ? "deal" : "deck", id); });
}

protocol::DealView DealService::returnToHand(std::int64_t slot, const CardLibrary& cards) {
  return edit(cards, [&](Json& group) {
    // The range is checked before the cast, since -1 would turn into a huge unsigned index.
    if (slot < 0 || slot >= static_cast<std::int64_t>(deal::kSlots) ||
        !deal::returnToHand(group, static_cast<std::size_t>(slot)))
      return false;
    // Cleared with the card, or the next one placed in this slot would appear already tapped or
    // flipped.
    marks[static_cast<std::size_t>(slot)] = {};
    return true;
  });
}

protocol::DealView DealService::swap(std::int64_t a, std::int64_t b, const CardLibrary& cards) {
  const auto inField = [](std::int64_t slot) { return slot >= 0 && slot < static_cast<std::int64_t>(deal::kSlots); };
  return edit(cards, [&](Json& group) {
    if (!inField(a) || !inField(b) || !deal::swapSlots(group, static_cast<std::size_t>(a), static_cast<std::size_t>(b)))
      return false;
    // The marks belong to the cards, so they move along with them.
    std::swap(marks[static_cast<std::size_t>(a)], marks[static_cast<std::size_t>(b)]);
    return true;
  });
}

void DealService::savePicture(bool toClipboard, std::shared_ptr<const CardLibrary> cards, protocol::Done<bool> done) {
  if (!cards) return done(false);
  const protocol::DealView table = view(*cards);
  // The view is made first, as the library pointer is given away here; passing on ownership keeps
  // the library alive even if a reload replaces it.
  decks.saveSquadImage(table.deckName, table.field, table.marks, std::move(cards), {.toClipboard = toClipboard},
                       std::move(done));
}

protocol::DealView DealService::toggleMark(std::int64_t slot, const protocol::Choice<protocol::MarkKinds>& mark,
                                           const CardLibrary& cards) {
  const auto field = deal::field(stores.group(kGroup));
  // Only an occupied slot can be marked; an empty or out-of-range one returns the view unchanged.
  // Nothing is stored, as marks are not part of the settings group.
  if (slot >= 0 && slot < static_cast<std::int64_t>(deal::kSlots) && field[static_cast<std::size_t>(slot)]) {
    protocol::SlotMarks& marked = marks[static_cast<std::size_t>(slot)];
    if (mark.value == "tapped")
      marked.tapped = !marked.tapped;
    else
      marked.flipped = !marked.flipped;
  }
  return view(cards);
}

}  // namespace zyrk::app
