#include "draft_service.h"

#include <sodium.h>

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>

#include "common/json_read.h"
#include "file_dialogs.h"
#include "limited/pick_models.h"
#include "log.h"
#include "stores/migrations.h"

namespace zyrk::app {

namespace draft = core::draft;
using core::Json;

namespace {

constexpr char kGroup[] = "draft_options";

const std::vector<protocol::FileFilter> kFileFilter = {{"Файл драфта", {"vlkl"}}};

std::optional<std::size_t> index(std::int64_t value) {
  if (value < 0) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

std::optional<Json> readLimitedFile(const QByteArray& bytes) {
  auto value = core::readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!value) {
    services::logError("Ошибка импорта драфта:", QString::fromStdString(value.error().message));
    return std::nullopt;
  }
  return std::move(*value);
}

DraftService::DraftService(StoreCache& stores, DeckService& decks, protocol::EventSink& events,
                           services::Dialogs* dialogs, services::CardData* cardData, QObject* parent)
    : QObject(parent),
      stores(stores),
      decks(decks),
      events(events),
      dialogs(dialogs),
      cardData(cardData),
      random(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch())) {}

std::string DraftService::today() {
  return QDate::currentDate().toString("dd-MM-yyyy").toStdString();
}

draft::Deps DraftService::deps(const CardLibrary& cards) {
  draft::Deps deps;
  deps.cards = &cards.cards;
  deps.banned = cards.constants.draftBanned();
  deps.boosterRandom = [this] { return random.nextNumber(); };
  deps.platformRandom = [] { return QRandomGenerator::global()->generateDouble(); };
  deps.testing = testing;
  deps.newUuid = [] {
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return core::uuidV4(bytes);
  };
  return deps;
}

DraftService::Answer DraftService::answerOf(const Json& options, const draft::Effects& effects) const {
  Answer out{.title = title, .clearToasts = effects.clearToasts};
  if (effects.toast) out.toast = *effects.toast;
  if (effects.menu) {
    if (auto menu = protocol::read<protocol::DraftMenu>(draft::menuEntries(options, *effects.menu))) out.menu = *menu;
  }
  return out;
}

DraftService::Answer DraftService::run(const CardLibrary& cards, const Step& step) {
  Json options = stores.group(kGroup);
  const Json before = options;
  const draft::Effects effects = step(options, deps(cards));
  if (effects.resetTitle) title = draft::deckTitle(options, today());
  if (options != before) stores.setSettingsGroup(kGroup, options);
  return answerOf(options, effects);
}

// A deck-building edit that only changes lists.
template <class Change>
DraftService::Answer DraftService::edit(const CardLibrary& cards, Change change) {
  return run(cards, [&](Json& o, const draft::Deps& d) {
    change(o, d);
    return draft::Effects{};
  });
}

DraftService::Answer DraftService::open(const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps& d) {
    title = draft::deckTitle(o, today());
    return draft::openScreen(o, room && room->stored(), *d.cards);
  });
}

DraftService::Answer DraftService::begin(const CardLibrary& cards) {
  return run(cards, [](Json& o, const draft::Deps& d) { return draft::beginDraft(o, d); });
}

DraftService::Answer DraftService::pick(std::int64_t at, const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps& d) {
    const auto i = index(at);
    if (!room || !room->active()) return i ? draft::pick(o, *i, d) : draft::Effects{};
    // In a room the card is one's own at once; the room hears of it right after this write.
    if (!i || onlineWaiting) return draft::Effects{};
    const Json boosters = o.value("boosters", Json::array());
    if (!boosters.is_array() || boosters.empty() || !boosters[0].is_array() || *i >= boosters[0].size())
      return draft::Effects{};
    const std::string card = boosters[0][*i].is_string() ? boosters[0][*i].get<std::string>() : "";
    if (!draft::takeOnlinePick(o, *i)) return draft::Effects{};
    onlineWaiting = true;
    QTimer::singleShot(0, this, [this, i = *i, card] {
      if (room && room->active()) room->pick(i, card);
    });
    return draft::Effects{};
  });
}

DraftService::Answer DraftService::continueAfterBreak(const CardLibrary& cards) {
  return run(cards, [](Json& o, const draft::Deps& d) { return draft::continueAfterBreak(o, d); });
}

DraftService::Answer DraftService::replay(const std::optional<Json>& boosters, const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps& d) {
    return draft::replay(o, boosters && !boosters->is_null() ? &*boosters : nullptr, d);
  });
}

DraftService::Answer DraftService::stop(const CardLibrary& cards) {
  if (room) room->leave();
  return run(cards, [](Json& o, const draft::Deps&) { return draft::stopDraft(o); });
}

DraftService::Answer DraftService::continuePrevious(const CardLibrary& cards) {
  return run(cards, [](Json& o, const draft::Deps&) { return draft::continuePrevious(o); });
}

DraftService::Answer DraftService::toSide(std::int64_t at, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    if (const auto i = index(at)) draft::moveToSide(o, *i);
  });
}

DraftService::Answer DraftService::toDeck(std::int64_t at, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    if (const auto i = index(at)) draft::moveToDeck(o, *i);
  });
}

DraftService::Answer DraftService::allToDeck(const CardLibrary& cards) {
  return edit(cards, [](Json& o, const draft::Deps&) { draft::allToDeck(o); });
}

DraftService::Answer DraftService::allToSide(const CardLibrary& cards) {
  return edit(cards, [](Json& o, const draft::Deps&) { draft::allToSide(o); });
}

DraftService::Answer DraftService::sort(const std::string& order, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps& d) { draft::sortLists(o, order, *d.cards); });
}

DraftService::Answer DraftService::reorder(const std::string& list, std::int64_t from, std::int64_t to,
                                           const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    const auto a = index(from), b = index(to);
    if (a && b) draft::reorder(o, list, *a, *b);
  });
}

DraftService::Answer DraftService::lookAt(std::optional<std::int64_t> seat, const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps&) {
    std::optional<int> at;
    if (seat && *seat >= 0 && *seat <= 1000) at = static_cast<int>(*seat);
    if (seat && !at) return draft::Effects{};
    if (draft::lookAt(o, at)) title = draft::deckTitle(o, today(), at);
    return draft::Effects{};
  });
}

bool DraftService::setTesting(bool on) {
  testing = on && cardData && cardData->GetTestingMode();
  return testing;
}

std::vector<std::pair<std::string, std::string>> DraftService::scores(const std::vector<std::string>& ids,
                                                                      const CardLibrary& cards) const {
  const Json options = stores.group(kGroup);
  const bool sealed = options.value("variant", Json()) == "siled";
  const auto method = options.find("method");
  const std::string model = method != options.end() && method->is_string() ? method->get<std::string>() : "";
  std::vector<std::pair<std::string, std::string>> labels;
  for (const std::string& id : ids) {
    if (const core::CardRecord* card = cards.cards.cardById(id))
      labels.emplace_back(id, core::scoreLabel(*card, model, sealed));
  }
  return labels;
}

bool DraftService::saveDeck() {
  Json decksStore = stores.data(core::Store::Decks);
  const bool created = draft::saveDeck(stores.group(kGroup), decksStore, title, QDateTime::currentMSecsSinceEpoch());
  if (created) stores.set(core::Store::Decks, std::move(decksStore));
  decks.select(0);
  return created;
}

void DraftService::newTournament(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<Answer>> done) {
  if (draft::replayPossible(stores.group(kGroup))) {
    return done(run(*cards, [](Json& o, const draft::Deps&) { return draft::stopDraft(o); }));
  }
  dialogs->Confirm("",
                   "Если не закончил и не сохранил колоду, повторить набор не"
                   "\u00a0\u00a0\u00a0получится. Уверен, что готов завершить?",
                   {"Отмена", "Да, завершить"}, [this, cards, done](int choice) {
                     if (choice != 1) return done(std::optional<Answer>());
                     done(run(*cards, [](Json& o, const draft::Deps&) { return draft::endTournament(o); }));
                   });
}

void DraftService::saveTournament(protocol::Done<bool> done) {
  const protocol::SaveFileRequest request{.title = "Сохранить драфт",
                                          .suggestedName = title + ".vlkl",
                                          .content = stores.group(kGroup).value("last_boosters", Json()).dump(),
                                          .filters = kFileFilter,
                                          .pathHint = "last"};
  saveFile(dialogs, request, std::move(done));
}

void DraftService::newGame(std::shared_ptr<const CardLibrary> cards, protocol::Done<Answer> done) {
  const Json file = draft::newGameBoosters(stores.group(kGroup), deps(*cards));
  const protocol::SaveFileRequest request{.title = "Сохранить драфт",
                                          .suggestedName = "Драфт от " + today() + ".vlkl",
                                          .content = file.dump(),
                                          .filters = kFileFilter,
                                          .pathHint = "last"};
  dialogs->SaveFile(protocol::write(request), [this, cards, file, done](auto) {
    done(run(*cards, [&file](Json& o, const draft::Deps& d) { return draft::replay(o, &file, d); }));
  });
}

void DraftService::loadFile(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<Answer>> done) {
  const protocol::OpenFileRequest request{.title = "Загрузить драфт", .filters = kFileFilter, .pathHint = "last"};
  dialogs->OpenFile(protocol::write(request), [this, cards, done](std::expected<Json, core::Error> opened) {
    if (!opened) services::logError("Ошибка импорта драфта:", QString::fromStdString(opened.error().message));
    const auto file = opened ? protocol::read<protocol::OpenedFile>(*opened) : std::unexpected(core::Error{});
    if (!file) return done(std::optional<Answer>());
    const auto boosters = readLimitedFile(QByteArray::fromStdString(file->data));
    if (!boosters) return done(std::optional<Answer>());
    done(run(*cards, [&boosters](Json& o, const draft::Deps& d) { return draft::replay(o, &*boosters, d); }));
  });
}

void DraftService::roomEvent(const Json& event, bool guest, const CardLibrary& cards) {
  Json options = stores.group(kGroup);
  const Json kind = event.value("event", Json());
  if (kind == "booster" || kind == "resume" || kind == "start") onlineWaiting = false;
  const draft::Effects effects = draft::followRoom(options, event, guest, deps(cards));
  if (effects.resetTitle) title = "Драфт от " + today();
  stores.setSettingsGroup(kGroup, options);
  events.raise(protocol::kDraftEffects, answerOf(options, effects));
}

bool DraftService::deliverFile(const QByteArray& bytes) {
  auto file = readLimitedFile(bytes);
  if (!file) return false;
  QTimer::singleShot(50, this, [this, value = std::move(*file)] { events.raise(protocol::kStartDraft, value); });
  return true;
}

}  // namespace zyrk::app
