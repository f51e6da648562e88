#include "deck_methods.h"

#include <sodium.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include "bridge_args.h"
#include "common/number_text.h"
#include "deal/deal.h"
#include "deck_image_painter.h"
#include "deck_shot.h"
#include "decks/deck_image.h"
#include "decks/deck_store.h"
#include "decks/grouping.h"
#include "decks/print_page.h"
#include "decks/recognition.h"
#include "decks/statistics.h"
#include "decks/tabletop_export.h"
#include "log.h"
#include "reference_hashes.h"
#include "safe_path.h"
#include "stores/migrations.h"

namespace zyrk::host {

namespace {

core::Json statisticsJson(const std::vector<std::vector<core::StatLine>>& groups) {
  core::Json out = core::Json::array();
  for (const auto& group : groups) {
    core::Json lines = core::Json::array();
    for (const core::StatLine& line : group) lines.push_back({{"label", line.label}, {"value", line.value}});
    out.push_back(std::move(lines));
  }
  return out;
}

std::string hitText(const std::array<int, 3>& hit) {
  return std::to_string(hit[0]) + "-" + std::to_string(hit[1]) + "-" + std::to_string(hit[2]);
}

// Everything the deck builder shows about a main list and side.
core::Json deckStatistics(const std::vector<std::string>& main, const std::vector<std::string>& side,
                          const core::CardList& cards) {
  const core::DeckSummary summary = core::deckSummary(main, side, cards);
  core::Json costs = core::Json::array();
  for (const core::CostRow& row : core::costChart(main, cards)) {
    costs.push_back({{"cost", row.cost},
                     {"elite", row.elite},
                     {"plain", row.plain},
                     {"totalHeight", row.totalHeight},
                     {"eliteHeight", row.eliteHeight},
                     {"plainHeight", row.plainHeight}});
  }
  core::Json colors = core::Json::array();
  for (const core::ColorRow& row : core::colorChart(main, cards))
    colors.push_back({{"color", row.color}, {"count", row.count}, {"height", row.height}});
  const core::DeckTotals totals = core::deckTotals(main, cards);
  core::Json odds = core::Json::object();
  const int size = static_cast<int>(main.size());
  for (const core::CardGroup& group : core::groupCards(main, cards, "asis"))
    odds[group.id] = core::drawOddsText(size, group.count);
  return {
      {"summary",
       {{"colors", summary.colors},
        {"elite", summary.elite},
        {"plain", summary.plain},
        {"mainCount", summary.mainCount},
        {"mainWarning", summary.mainWarning},
        {"sideCount", summary.sideCount},
        {"sideWarning", summary.sideWarning}}},
      {"costChart", std::move(costs)},
      {"colorChart", std::move(colors)},
      {"totals", {{"life", totals.life}, {"hit", hitText(totals.hit)}, {"rating", core::toFixed(totals.rating, 1)}}},
      {"odds", std::move(odds)}};
}

std::vector<const core::CardRecord*> records(const std::vector<std::string>& ids, const core::CardList& cards) {
  std::vector<const core::CardRecord*> out;
  for (const std::string& id : ids) {
    if (const core::CardRecord* card = cards.cardById(id)) out.push_back(card);
  }
  return out;
}

double platformRandom() {
  return QRandomGenerator::global()->generateDouble();
}

core::Json dealLinesJson(const core::Json& ids, const core::CardList& cards, int order) {
  core::Json lines = core::Json::array();
  for (const core::deal::DealLine& line : core::deal::dealLines(ids, cards, order))
    lines.push_back({{"id", line.id}, {"count", line.count}, {"overLimit", line.overLimit}});
  return lines;
}

// The deal table as the screen shows it, from the stored "deal_options".
core::Json dealView(const core::Json& options, const core::CardList& cards) {
  namespace deal = core::deal;
  const auto field = deal::field(options);
  const int order = options.value("order", core::Json(0)).is_number_integer() ? options.value("order", 0) : 0;
  const int mulligans = options.value("mulligan", core::Json(0)).is_number_integer() ? options.value("mulligan", 0) : 0;
  const deal::CrystalLine crystals = deal::crystals(field, mulligans, cards);
  core::Json places = core::Json::array(), breaks = core::Json::array();
  const auto broken = deal::ruleBreaks(field, cards);
  for (std::size_t i = 0; i < deal::kSlots; ++i) {
    places.push_back(field[i] ? core::Json(*field[i]) : core::Json());
    breaks.push_back(broken[i]);
  }
  const auto turn = [](const deal::Crystals& c) { return core::Json{{"gold", c.gold}, {"silver", c.silver}}; };
  return {{"deckId", options.value("deck_id", core::Json())},
          {"mulligan", mulligans},
          {"order", std::string(deal::kOrders[static_cast<std::size_t>(std::clamp(order, 0, 4))])},
          {"hand", dealLinesJson(options.value("deal", core::Json::array()), cards, order)},
          {"rest", dealLinesJson(options.value("deck", core::Json::array()), cards, order)},
          {"field", std::move(places)},
          {"breaks", std::move(breaks)},
          {"crystals",
           {{"elements", crystals.elements},
            {"first", turn(crystals.first)},
            {"second", turn(crystals.second)},
            {"rating", core::toFixed(crystals.rating, 1)}}},
          {"statistics", statisticsJson(deal::squadStatistics(field, cards))}};
}

void registerStatistics(Bridge& bridge, const app::CardLibrarySource* library) {
  bridge.add("Statistics", "Selection", [library](const core::Json& args, Reply reply) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return reply(false, "карты не загружены");
    const auto ids = idList(args.empty() ? core::Json() : args[0]);
    reply(true, statisticsJson(core::selectionStatistics(records(ids, loaded->cards))));
  });
  bridge.add("Statistics", "Deck", [library](const core::Json& args, Reply reply) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return reply(false, "карты не загружены");
    reply(true, deckStatistics(idList(args.size() > 0 ? args[0] : core::Json()),
                               idList(args.size() > 1 ? args[1] : core::Json()), loaded->cards));
  });
}

void registerExportAndPrint(Bridge& bridge, const BridgeServices& services) {
  app::StoreCache* stores = services.stores;
  const app::CardLibrarySource* library = services.cardLibrary;
  if (services::Dialogs* dialogs = services.dialogs) {
    // A deck as a tabletop saved object; the deal table exports the main list only.
    bridge.add("Decks", "ExportTabletop", [stores, library, dialogs](const core::Json& args, Reply reply) {
      const core::Json* deck = deckAt(stores->data(core::Store::Decks), intArg(args, 0));
      const auto loaded = loadedLibrary(library);
      if (!deck || !loaded) return reply(true, false);
      const bool withSide = args.size() < 2 || !args[1].is_boolean() || args[1].get<bool>();
      const core::TabletopDeck tabletop{.main = records(idList(deck->value("cards", core::Json())), loaded->cards),
                                        .side = withSide
                                                    ? records(idList(deck->value("side", core::Json())), loaded->cards)
                                                    : std::vector<const core::CardRecord*>{},
                                        .description = "Констрактед"};
      const auto json =
          core::writeTabletopDeck(tabletop, loaded->constants.json().value("tts_options", core::Json::object()),
                                  [](std::uint32_t bound) { return QRandomGenerator::global()->bounded(bound); });
      if (!json) return reply(false, json.error().message);
      const core::Json name = deck->value("name", core::Json(""));
      const core::Json request = {
          {"title", "Сохранить колоду"},
          {"suggestedName", (name.is_string() ? name.get<std::string>() : std::string()) + ".json"},
          {"filters", core::Json::array({core::Json{{"name", "Файл экспорта TTS"}, {"extensions", {"json"}}}})},
          {"pathHint", "tts"},
          {"binary", false},
          {"content", *json}};
      dialogs->SaveFile(request, [reply](auto result) { answer(reply, std::move(result)); });
    });
  }
  if (services::Dialogs* dialogs = services.dialogs) {
    // "Декшот JPEG": the deck as a picture, saved as JPEG or, asked so, copied to the clipboard as
    // PNG (a JPEG file when the clipboard refuses). Groups in the given order, "cost" by default.
    bridge.add("Decks", "SaveImage", [stores, library, dialogs, services](const core::Json& args, Reply reply) {
      const core::Json* deck = deckAt(stores->data(core::Store::Decks), intArg(args, 0));
      const auto loaded = loadedLibrary(library);
      if (!deck || !loaded || !services.paths) return reply(true, false);
      const std::string order = args.size() > 2 && args[2].is_string() ? args[2].get<std::string>() : "cost";
      const bool toClipboard = args.size() > 1 && core::truthy(args[1]);
      std::vector<core::CodeGroup> main, side;
      std::vector<QImage> mainPictures, sidePictures;
      double aspect = 0;
      const auto collect = [&](const char* member, std::vector<core::CodeGroup>& groups,
                               std::vector<QImage>& pictures) {
        for (const core::CardGroup& group :
             core::groupCards(idList(deck->value(member, core::Json())), loaded->cards, order)) {
          if (!group.card) continue;
          groups.push_back({group.count, group.card->setId, group.card->number});
          const auto file = services::cardPictureFile(
              services::joinPath({services.paths->AddonsDir, "cards"}), services.paths->ShippedCards,
              QString::fromStdString(core::picturePath(*group.card, loaded->constants)).section('/', 1));
          QImage picture = file ? QImage(*file) : QImage();
          if (aspect == 0 && !picture.isNull()) aspect = static_cast<double>(picture.width()) / picture.height();
          pictures.push_back(std::move(picture));
        }
      };
      collect("cards", main, mainPictures);
      collect("side", side, sidePictures);
      if (main.empty() && side.empty()) {
        if (toClipboard)
          services::logLine("Буфер обмена недоступен, сохраняем в файл: Нечего копировать: колода пуста");
        return reply(true, false);
      }
      const core::Json settings = stores->data(core::Store::Settings);
      const core::Json other = settings.value("other_options", core::Json::object());
      const int scale = other.value("screenshot_size", core::Json(1)).is_number()
                            ? std::max(1, other.value("screenshot_size", 1))
                            : 1;
      const std::vector<int> setKeys = loaded->constants.setIds();
      const core::Json name = deck->value("name", core::Json(""));
      const QString title = QString::fromStdString(name.is_string() ? name.get<std::string>() : "");
      const QImage image = services::paintDeckImage(core::layoutDeckImage(main, side, scale, aspect, setKeys), title,
                                                    mainPictures, sidePictures);
      const auto saveJpeg = [dialogs, image, title, reply] {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        const core::Json request = {
            {"title", "Сохранить декшот"},
            {"suggestedName", (title + ".jpg").toStdString()},
            {"filters", core::Json::array({core::Json{{"name", "JPEG"}, {"extensions", {"jpg"}}}})},
            {"pathHint", "last"},
            {"binary", true},
            {"content", jpeg.toBase64().toStdString()}};
        dialogs->SaveFile(request, [reply](auto result) { answer(reply, std::move(result)); });
      };
      if (toClipboard && services.system) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const auto copied =
            png.isEmpty() ? std::expected<bool, core::Error>(std::unexpected(core::Error{"Не удалось получить PNG"}))
                          : services.system->CopyImagePNG(QString::fromLatin1(png.toBase64()));
        if (copied && *copied) {
          services::logLine("Декшот в буфере обмена");
          return reply(true, true);
        }
        services::logLine(
            "Буфер обмена недоступен, сохраняем в файл: " +
            QString::fromStdString(copied ? std::string("буфер не принял картинку") : copied.error().message));
      }
      saveJpeg();
    });
  }
  if (services::System* system = services.system) {
    // "Распечатать": the form and the three deck choices (positions or null).
    bridge.add("Decks", "Print", [stores, library, system](const core::Json& args, Reply reply) {
      const auto loaded = loadedLibrary(library);
      if (!loaded) return reply(false, "карты не загружены");
      const core::Json form = !args.empty() && args[0].is_object() ? args[0] : core::Json::object();
      const auto field = [&form](const char* name) {
        const auto it = form.find(name);
        return it != form.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      core::PrintForm print{field("title"), field("date"), field("surname"),
                            field("name"),  field("city"), field("type")};
      if (print.type.empty()) print.type = "1";
      std::vector<std::optional<core::PrintedDeck>> choices;
      const core::Json& store = stores->data(core::Store::Decks);
      if (args.size() > 1 && args[1].is_array()) {
        for (const core::Json& choice : args[1]) {
          const core::Json* deck =
              deckAt(store, choice.is_number_integer() ? std::optional(choice.get<int>()) : std::nullopt);
          if (!deck) {
            choices.emplace_back();
            continue;
          }
          choices.push_back(
              core::PrintedDeck{idList(deck->value("cards", core::Json())), idList(deck->value("side", core::Json()))});
        }
      }
      const auto printed = system->PrintHTML(QString::fromStdString(core::printPage(print, choices, loaded->cards)));
      if (!printed) {
        services::logError("Печать не удалась:", QString::fromStdString(printed.error().message));
        return reply(false, printed.error().message);
      }
      reply(true, nullptr);
    });
  }
}

void registerDeal(Bridge& bridge, app::StoreCache* stores, app::DeckSession* session,
                  const app::CardLibrarySource* library) {
  const auto options = [stores] { return settingsGroup(stores, "deal_options"); };
  const auto selectedMain = [stores, session] {
    const core::Json* deck = deckAt(stores->data(core::Store::Decks), session->selected);
    return deck ? idList(deck->value("cards", core::Json())) : std::vector<std::string>{};
  };
  // Runs an edit of the deal table, stores the group when it changed and answers with the view.
  using DealEdit = std::function<bool(core::Json & group, const core::Json& args, const core::CardList& cards)>;
  const auto dealMethod = [&bridge, stores, library, options](const char* name, DealEdit edit) {
    bridge.add("Deal", name, [stores, library, options, edit](const core::Json& args, Reply reply) {
      const auto loaded = loadedLibrary(library);
      if (!loaded) return reply(false, "карты не загружены");
      core::Json group = options();
      if (edit(group, args, loaded->cards)) stores->setSettingsGroup("deal_options", group);
      reply(true, dealView(group, loaded->cards));
    });
  };
  // Entering the table: deals anew when another deck was dealt last; null without a deck.
  bridge.add("Deal", "Enter", [stores, session, library, options, selectedMain](const core::Json&, Reply reply) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return reply(false, "карты не загружены");
    if (!deckAt(stores->data(core::Store::Decks), session->selected)) return reply(true, nullptr);
    core::Json group = options();
    if (group.value("deck_id", core::Json()) != core::Json(*session->selected)) {
      core::deal::dealAnew(group, selectedMain(), session->selected, loaded->cards, platformRandom);
      stores->setSettingsGroup("deal_options", group);
    }
    reply(true, dealView(group, loaded->cards));
  });
  dealMethod("View", [](core::Json&, const core::Json&, const core::CardList&) { return false; });
  dealMethod("New", [session, selectedMain](core::Json& g, const core::Json&, const core::CardList& cards) {
    if (!session->selected) return false;
    core::deal::dealAnew(g, selectedMain(), session->selected, cards, platformRandom);
    return true;
  });
  dealMethod("Mulligan", [selectedMain](core::Json& g, const core::Json&, const core::CardList&) {
    return core::deal::mulligan(g, selectedMain(), platformRandom);
  });
  dealMethod("Order", [](core::Json& g, const core::Json&, const core::CardList&) {
    core::deal::nextOrder(g);
    return true;
  });
  // Place [from, id]: from "deal" (the hand) or "deck" (the rest).
  dealMethod("Place", [](core::Json& g, const core::Json& a, const core::CardList&) {
    const std::string from = textArg(a, 0).toStdString();
    if (from != "deal" && from != "deck") return false;
    return core::deal::placeCard(g, from == "deal" ? "deal" : "deck", textArg(a, 1).toStdString());
  });
  dealMethod("Return", [](core::Json& g, const core::Json& a, const core::CardList&) {
    const auto slot = intArg(a, 0);
    return slot && *slot >= 0 && core::deal::returnToHand(g, static_cast<std::size_t>(*slot));
  });
  dealMethod("Swap", [](core::Json& g, const core::Json& a, const core::CardList&) {
    const auto x = intArg(a, 0), y = intArg(a, 1);
    return x && y && *x >= 0 && *y >= 0 &&
           core::deal::swapSlots(g, static_cast<std::size_t>(*x), static_cast<std::size_t>(*y));
  });
}

}  // namespace

void addImportedDeck(app::StoreCache* stores, app::DeckSession* session, const core::DeckLists& lists,
                     const std::string& fallbackName) {
  std::array<std::uint8_t, 16> random;
  randombytes_buf(random.data(), random.size());
  core::Json deck = core::deck_store::newDeck(core::uuidV4(random), QDateTime::currentMSecsSinceEpoch());
  deck["name"] = !lists.name.empty() ? lists.name : !fallbackName.empty() ? fallbackName : "Новая колода";
  deck["cards"] = lists.main;
  deck["side"] = lists.side;
  deck["tags"] = core::Json::array({"Импорт"});
  core::Json decks = stores->data(core::Store::Decks);
  core::deck_store::create(decks, std::move(deck));
  stores->set(core::Store::Decks, std::move(decks));
  if (session) session->selected = 0;
}

void recognizeDeckPicture(const QByteArray& bytes, const BridgeServices& services,
                          std::function<void(std::optional<core::DeckLists>)> done) {
  const auto loaded = loadedLibrary(services.cardLibrary);
  if (!loaded || !services.paths) return done(std::nullopt);
  const QString resources = services.paths->Resources;
  const QString cache = services::joinPath({services.paths->UserData, "picture_hashes.json"});
  QObject* context = services.stores;
  (void)QtConcurrent::run([bytes, loaded, resources, cache, context, done = std::move(done)] {
    std::optional<core::DeckLists> lists;
    std::vector<std::string> lines;
    const QImage picture = QImage::fromData(bytes);
    if (!picture.isNull()) {
      const std::vector<int> setKeys = loaded->constants.setIds();
      lists = services::readDeckPicture(
          picture, services::referenceHashes(resources, cache, loaded->cards, loaded->constants), setKeys, &lines);
    }
    QMetaObject::invokeMethod(context, [lines, lists, done] {
      for (const std::string& line : lines) services::logLine(QString::fromStdString(line));
      if (!lists) services::logLine("Не удалось распознать декшот (ни по картам, ни по QR).");
      done(lists);
    });
  });
}

void registerDeckToolMethods(Bridge& bridge, const BridgeServices& services) {
  registerStatistics(bridge, services.cardLibrary);
  if (!services.stores) return;
  registerExportAndPrint(bridge, services);
  if (services.decks) registerDeal(bridge, services.stores, services.decks, services.cardLibrary);
}

}  // namespace zyrk::host
