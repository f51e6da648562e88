#pragma once

#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge.h"
#include "card_library.h"
#include "common/go_format.h"
#include "store_cache.h"
#include "stores/store_documents.h"

// Reading bridge arguments and answering calls, shared by the method tables.
namespace zyrk::host {

using Reply = Bridge::Reply;

// Runs fn on the thread pool and answers with its value, or its error's message.
template <class Fn>
void replyFromPool(Fn fn, Reply reply) {
  (void)QtConcurrent::run([fn = std::move(fn), reply = std::move(reply)] {
    auto result = fn();
    if (!result) {
      reply(false, result.error().message);
      return;
    }
    reply(true, *result);
  });
}

inline std::expected<core::Json, core::Error> asText(std::expected<QByteArray, core::Error> bytes) {
  if (!bytes) return std::unexpected(bytes.error());
  return core::Json(bytes->toStdString());
}

inline std::expected<core::Json, core::Error> nothing(std::expected<void, core::Error> done) {
  if (!done) return std::unexpected(done.error());
  return core::Json();
}

// The argument at index as text; JSON null or a missing argument reads as "".
inline QString textArg(const core::Json& args, std::size_t index) {
  if (index >= args.size() || !args[index].is_string()) return {};
  return QString::fromStdString(args[index].get<std::string>());
}

inline void answer(const Reply& reply, std::expected<core::Json, core::Error> result) {
  if (result) {
    reply(true, *result);
  } else {
    reply(false, result.error().message);
  }
}

inline std::expected<core::Store, core::Error> storeArg(const core::Json& args) {
  const std::string name = textArg(args, 0).toStdString();
  const auto store = core::storeFromName(name);
  if (!store) return std::unexpected(core::errorf("неизвестный стор: %q", name));
  return *store;
}

// A bridge method that edits one store's data in place and writes it once.
using StoreEdit = std::function<void(core::Json& data, const core::Json& args)>;
inline void addStoreEdit(Bridge& bridge, app::StoreCache* stores, const char* service, const char* name,
                         core::Store store, StoreEdit edit) {
  bridge.add(service, name, [stores, store, edit](const core::Json& args, Reply reply) {
    core::Json data = stores->data(store);
    edit(data, args);
    stores->set(store, std::move(data));
    reply(true, nullptr);
  });
}

// The argument at index as a whole number; nothing when it is not one.
inline std::optional<int> intArg(const core::Json& args, std::size_t index) {
  if (index < args.size() && args[index].is_number_integer()) return args[index].get<int>();
  return std::nullopt;
}

// The card ids of a JSON list; other members are skipped.
inline std::vector<std::string> idList(const core::Json& list) {
  std::vector<std::string> ids;
  if (!list.is_array()) return ids;
  for (const core::Json& id : list) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// The deck at a position of the decks store's data; nothing when there is none.
inline const core::Json* deckAt(const core::Json& store, std::optional<int> position) {
  if (!position || *position < 0 || !store.is_object() || !store.contains("decks") || !store["decks"].is_array() ||
      static_cast<std::size_t>(*position) >= store["decks"].size()) {
    return nullptr;
  }
  const core::Json& deck = store["decks"][static_cast<std::size_t>(*position)];
  return deck.is_object() ? &deck : nullptr;
}

// One option group of the settings as stored; an empty object when there is none.
inline core::Json settingsGroup(const app::StoreCache* stores, const char* group) {
  const core::Json& settings = stores->data(core::Store::Settings);
  const auto it = settings.is_object() ? settings.find(group) : settings.end();
  return it != settings.end() && it->is_object() ? *it : core::Json::object();
}

// The card library, waiting for a load in progress (tens of milliseconds); null when it failed.
inline std::shared_ptr<const app::CardLibrary> loadedLibrary(const app::CardLibrarySource* source) {
  if (!source) return nullptr;
  auto future = source->current();
  if (future.isCanceled()) return nullptr;
  auto result = future.result();
  return result ? *result : nullptr;
}

}  // namespace zyrk::host
