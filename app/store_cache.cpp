#include "store_cache.h"

#include <sodium.h>

#include <QDateTime>
#include <algorithm>
#include <ctime>
#include <utility>

#include "common/go_format.h"
#include "common/json_read.h"
#include "log.h"

namespace zyrk::app {

using core::Json;
using core::Store;

namespace {

const std::vector<core::MigrationStep>* migrationsOf(Store store) {
  switch (store) {
    case Store::Settings: return &core::settingsMigrations();
    case Store::Decks: return &core::decksMigrations();
    default: return nullptr;
  }
}

std::expected<Json, core::Error> parseStore(Store store, const QByteArray& bytes) {
  return core::readJsonFile(core::storeFileName(store),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A document as the store files hold it: compact, invalid UTF-8 replaced.
std::string compactText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString nameOf(Store store) {
  return QString::fromUtf8(core::storeName(store));
}

}  // namespace

StoreCache::StoreCache(services::Storage* storage, core::MigrationContext context, QObject* parent)
    : QObject(parent), storage(storage), context(std::move(context)) {
  writer.setMaxThreadCount(1);  // one writer: writes happen in call order
  for (Store store : core::kStores) documents[index(store)] = core::defaultDocument(store);
}

StoreCache::~StoreCache() {
  waitForWrites();
}

void StoreCache::setListeners(Listeners newListeners) {
  listeners = std::move(newListeners);
}

core::MigrationContext StoreCache::systemMigrationContext() {
  return {.newUuid =
              [] {
                std::array<std::uint8_t, 16> bytes;
                if (sodium_init() < 0) std::abort();
                randombytes_buf(bytes.data(), bytes.size());
                return core::uuidV4(bytes);
              },
          .nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); },
          .localMidnightMs =
              [](int year, int month, int day) {
                std::tm midnight{};
                midnight.tm_year = year - 1900;
                midnight.tm_mon = month - 1;  // out-of-range days roll over, as calendars do
                midnight.tm_mday = day;
                midnight.tm_isdst = -1;
                return static_cast<std::int64_t>(std::mktime(&midnight)) * 1000;
              }};
}

std::expected<Json, core::Error> StoreCache::load() {
  std::array<Json, 4> loaded;
  std::array<bool, 4> needsWrite{};
  for (Store store : core::kStores) {
    auto raw = storage->GetStoreRaw(nameOf(store));
    if (!raw) return std::unexpected(raw.error());
    Json document;
    stored[index(store)] = *raw;
    if (raw->isEmpty()) {
      document = core::defaultDocument(store);
      needsWrite[index(store)] = true;
    } else {
      auto parsed = parseStore(store, *raw);
      if (!parsed) return std::unexpected(parsed.error());
      document = std::move(*parsed);
    }
    if (const auto* steps = migrationsOf(store)) {
      auto migrated = core::runMigrations(document, *steps, "8.4.6", context, core::storeFileName(store));
      if (!migrated) return std::unexpected(migrated.error());
      document = std::move(migrated->document);
      needsWrite[index(store)] = needsWrite[index(store)] || migrated->migrated;
    }
    loaded[index(store)] = std::move(document);
  }
  documents = std::move(loaded);
  Json result = Json::object();
  for (Store store : core::kStores) {
    if (needsWrite[index(store)]) write(store);
    result[std::string(core::storeName(store))] = data(store);
  }
  return result;
}

const Json& StoreCache::data(Store store) const {
  static const Json kNull;
  const Json& document = documents[index(store)];
  const auto it = document.is_object() ? document.find(std::string(core::storeName(store))) : document.end();
  return it != document.end() ? *it : kNull;
}

void StoreCache::set(Store store, Json value) {
  Json& document = documents[index(store)];
  if (!document.is_object()) document = Json::object();
  document[std::string(core::storeName(store))] = std::move(value);
  write(store);
  if (listeners.value) listeners.value(store, data(store));
}

Json& StoreCache::edit(Store store) {
  Json& document = documents[index(store)];
  if (!document.is_object()) document = Json::object();
  return document[std::string(core::storeName(store))];
}

void StoreCache::commit(Store store) {
  write(store);
}

void StoreCache::publish(Store store) {
  write(store);
  if (listeners.value) listeners.value(store, data(store));
}

Json StoreCache::group(const std::string& name) const {
  const Json& settings = data(Store::Settings);
  const auto it = settings.is_object() ? settings.find(name) : settings.end();
  return it != settings.end() && it->is_object() ? *it : Json::object();
}

void StoreCache::setSettingsGroup(const std::string& group, Json value) {
  Json& settings = edit(Store::Settings);
  if (!settings.is_object()) settings = Json::object();
  const auto it = settings.find(group);
  if (it != settings.end() && *it == value) return;
  settings[group] = std::move(value);
  write(Store::Settings);
  if (listeners.group) listeners.group(group, settings[group]);
}

void StoreCache::write(Store store) {
  elementTexts[index(store)].valid = false;
  enqueue(store, QByteArray::fromStdString(compactText(documents[index(store)])));
}

void StoreCache::commitSplices(Store store, const std::string& member, const std::vector<Splice>& splices) {
  const Json& owner = data(store);
  const auto array = owner.is_object() ? owner.find(member) : owner.end();
  if (array == owner.end() || !array->is_array()) return write(store);
  ElementTexts& texts = elementTexts[index(store)];
  bool valid = texts.valid && texts.member == member;
  for (const Splice& splice : splices) {
    if (!valid) break;
    valid = splice.at + splice.removed <= texts.items.size() && splice.at + splice.inserted <= array->size();
    if (!valid) break;
    const auto at = texts.items.begin() + static_cast<std::ptrdiff_t>(splice.at);
    texts.items.erase(at, at + static_cast<std::ptrdiff_t>(splice.removed));
    std::vector<std::string> inserted;
    for (std::size_t i = splice.at; i < splice.at + splice.inserted; ++i) inserted.push_back(compactText((*array)[i]));
    texts.items.insert(texts.items.begin() + static_cast<std::ptrdiff_t>(splice.at),
                       std::make_move_iterator(inserted.begin()), std::make_move_iterator(inserted.end()));
  }
  // The first such edit, or texts that no longer match the array's length: every element anew.
  if (!valid || texts.items.size() != array->size()) {
    texts.member = member;
    texts.items.clear();
    for (const Json& element : *array) texts.items.push_back(compactText(element));
  }
  texts.valid = true;
  auto joined = joinedText(store);
  if (!joined) return write(store);
  enqueue(store, std::move(*joined));
}

std::optional<QByteArray> StoreCache::joinedText(Store store) const {
  const ElementTexts& texts = elementTexts[index(store)];
  const Json& document = documents[index(store)];
  const std::string name(core::storeName(store));
  if (!document.is_object()) return std::nullopt;
  std::size_t size = 64;
  for (const std::string& item : texts.items) size += item.size() + 1;
  QByteArray out;
  out.reserve(static_cast<qsizetype>(size));
  const auto add = [&out](const std::string& text) { out.append(text.data(), static_cast<qsizetype>(text.size())); };
  // An object's members in their order, one of them written by `inner`.
  const auto object = [&out, &add](const Json& value, const std::string& key, const auto& inner) {
    out += '{';
    bool first = true;
    for (const auto& [name, member] : value.items()) {
      if (!std::exchange(first, false)) out += ',';
      add(compactText(Json(name)));
      out += ':';
      if (name == key)
        inner(member);
      else
        add(compactText(member));
    }
    out += '}';
  };
  const auto owner = document.find(name);
  if (owner == document.end() || !owner->is_object()) return std::nullopt;
  const auto array = owner->find(texts.member);
  if (array == owner->end() || !array->is_array() || array->size() != texts.items.size()) return std::nullopt;
  object(document, name, [&](const Json& data) {
    object(data, texts.member, [&](const Json&) {
      out += '[';
      for (std::size_t i = 0; i < texts.items.size(); ++i) {
        if (i > 0) out += ',';
        add(texts.items[i]);
      }
      out += ']';
    });
  });
  return out;
}

void StoreCache::enqueue(Store store, QByteArray text) {
  ++pending[index(store)];
  bool start = false;
  {
    std::lock_guard lock(queueMutex);
    ++issued;
    auto queued = std::ranges::find(queue, store, &Queued::store);
    if (queued == queue.end()) queued = queue.insert(queue.end(), Queued{store, {}, 0});
    queued->text = std::move(text);
    ++queued->changes;
    start = !std::exchange(draining, true);
  }
  if (start) writer.start([this] { drain(); });
}

void StoreCache::drain() {
  for (;;) {
    std::vector<Queued> batch;
    std::uint64_t upTo = 0;
    {
      std::lock_guard lock(queueMutex);
      if (queue.empty()) {
        draining = false;
        return;
      }
      batch.swap(queue);
      // Every write counted so far is in this batch or an earlier one.
      upTo = issued.load();
    }
    std::vector<Outcome> outcomes;
    for (Queued& queued : batch) {
      std::string error;
      if (auto done = storage->SetStoreRaw(nameOf(queued.store), queued.text); !done) {
        error = done.error().message;
        services::logLine("Не удалось записать стор " + nameOf(queued.store) + ": " + QString::fromStdString(error));
      }
      outcomes.push_back({std::move(queued), std::move(error)});
    }
    // Dropped when the cache is gone by then.
    QMetaObject::invokeMethod(
        this, [this, outcomes, upTo] { settled(outcomes, upTo); }, Qt::QueuedConnection);
  }
}

void StoreCache::settled(const std::vector<Outcome>& outcomes, std::uint64_t upTo) {
  static const char* const kWhat[] = {"настройки", "коллекцию", "колоды", "избранное"};
  for (const auto& [queued, error] : outcomes) {
    const Store store = queued.store;
    pending[index(store)] -= queued.changes;
    if (error.empty()) {
      stored[index(store)] = queued.text;
      continue;
    }
    // A later write of the same store decides what the file holds; otherwise the program goes
    // back to the file's last known contents so the screens show what is stored.
    if (pending[index(store)] == 0) {
      const QByteArray& last = stored[index(store)];
      auto parsed =
          last.isEmpty() ? std::expected<Json, core::Error>(core::defaultDocument(store)) : parseStore(store, last);
      documents[index(store)] = parsed ? std::move(*parsed) : core::defaultDocument(store);
      elementTexts[index(store)].valid = false;
      tellChanged(store);
    }
    if (listeners.failed) listeners.failed(kWhat[index(store)], error);
  }
  settledCount = std::max(settledCount, upTo);
  // Waiters run in the order of their counts; one may add another.
  while (!waiting.empty() && waiting.begin()->first <= settledCount) {
    auto fn = std::move(waiting.begin()->second);
    waiting.erase(waiting.begin());
    fn();
  }
}

void StoreCache::whenWritten(std::uint64_t count, std::function<void()> fn) {
  if (count <= settledCount) return fn();
  waiting.emplace(count, std::move(fn));
}

void StoreCache::tellChanged(Store store) {
  if (listeners.value) listeners.value(store, data(store));
  if (store == Store::Settings || !listeners.refresh) return;
  listeners.refresh(store == Store::Cards ? data(store) : Json(), store == Store::Featured ? data(store) : Json(),
                    store == Store::Decks ? data(store) : Json());
}

void StoreCache::waitForWrites() {
  writer.waitForDone();
}

void StoreCache::reload(const QString& storeName) {
  const auto store = core::storeFromName(storeName.toStdString());
  if (!store) return;
  auto raw = storage->GetStoreRaw(storeName);
  if (!raw) {
    services::logError("store:changed обработка не удалась:", QString::fromStdString(raw.error().message));
    return;
  }
  if (raw->isEmpty()) return;
  auto parsed = parseStore(*store, *raw);
  if (!parsed) {
    services::logError("store:changed обработка не удалась:", QString::fromStdString(parsed.error().message));
    return;
  }
  documents[index(*store)] = std::move(*parsed);
  elementTexts[index(*store)].valid = false;
  // The settings replace the cached document quietly: open screens keep theirs until restart.
  if (*store == Store::Settings) return;
  write(*store);
  tellChanged(*store);
}

}  // namespace zyrk::app
