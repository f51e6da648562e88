// Collection.*: counts, prices, favourites and collection files.
#include <variant>

#include "bridge_methods.h"

namespace zyrk::host {

void registerCollectionMethods(Bridge& bridge, app::Program& program) {
  app::CollectionService& c = program.collection;
  using Id = std::string;
  bridge.handle("Collection", "AddCopy", [&c](Id id) { return c.addCopy(id); });
  bridge.handle("Collection", "RemoveCopy", [&c](Id id) { return c.removeCopy(id); });
  // The total as a number, or as the text typed into the field.
  bridge.handle("Collection", "SetTotal", [&c](const Id& id, const std::variant<std::int64_t, std::string>& total) {
    const auto* typed = std::get_if<std::string>(&total);
    return c.setTotal(id, typed ? app::wholeNumber(*typed) : std::get<std::int64_t>(total));
  });
  bridge.handle("Collection", "TickVariant", [&c](Id id, std::string key) { return c.tickVariant(id, key); });
  bridge.handle("Collection", "UntickVariant", [&c](Id id, std::string key) { return c.untickVariant(id, key); });
  bridge.handle("Collection", "SetVariantCount", [&c](Id id, std::string key, std::string typed) {
    return c.setVariantCount(id, key, app::wholeNumber(typed));
  });
  bridge.handle("Collection", "SetPrice",
                [&c](Id id, std::string typed) { return c.setPrice(id, app::wholeNumber(typed)); });
  bridge.handle("Collection", "SetVariantPrice", [&c](Id id, std::string key, std::string typed) {
    return c.setVariantPrice(id, key, app::wholeNumber(typed));
  });
  bridge.handle("Collection", "ToggleFavourite", [&c](Id id) { return c.toggleFavourite(id); });
  bridge.handle("Collection", "Clear", [&c](protocol::Done<bool> done) { c.clear(done); });
  bridge.handle("Collection", "ClearFavourites", [&c](protocol::Done<bool> done) { c.clearFavourites(done); });
  bridge.handle("Collection", "Load", [&c](protocol::Done<bool> done) { c.load(done); });
  bridge.handle("Collection", "Add", [&c](protocol::Done<bool> done) { c.add(1, done); });
  bridge.handle("Collection", "Subtract", [&c](protocol::Done<bool> done) { c.add(-1, done); });
  bridge.handle("Collection", "Save", [&c](protocol::Done<bool> done) { c.save(done); });
  bridge.handle("Collection", "ReplaceFromText",
                [&c](std::string text, protocol::Done<bool> done) { c.replaceFromText(text, done); });
  bridge.handleWithCards("Collection", "ExportCsv", program.cardLibrary,
                         [&c](const app::CardLibrary& cards, protocol::Done<bool> done) { c.exportCsv(cards, done); });
  bridge.handleWithCards(
      "Collection", "ExportFavourites", program.cardLibrary,
      [&c](const app::CardLibrary& cards, protocol::Done<bool> done) { c.exportFavourites(cards, done); });
}

}  // namespace zyrk::host
