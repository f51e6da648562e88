/*
 * Turns the card and constants files, plus the addon texts of testing mode, into one read-only
 * library, and hands out the result of the latest load. Loading reads the inputs and passes them
 * to the builder, which parses, expands, merges, then writes the page's JSON from the merged data.
 * The source runs its load function on the thread pool; its mutex guards only the future, and
 * readers work on a copy of that. Before the first reload there is no result: loaded gives null
 * and whenLoaded an error.
 */
#include "card_library.h"

#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "cards/addons.h"
#include "common/go_format.h"
#include "common/json_read.h"
#include "log.h"

namespace zyrk::app {

namespace {

// The view borrows the bytes without copying them, so the array must outlive the call.
std::expected<core::Json, core::Error> parseJson(const char* fileName, const QByteArray& bytes) {
  return core::readJsonFile(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

std::expected<std::shared_ptr<const CardLibrary>, core::Error> buildCardLibrary(const QByteArray& dataFile,
                                                                                const QByteArray& constFile) {
  return buildCardLibrary(dataFile, constFile, {});
}

LibraryResult buildCardLibrary(const QByteArray& dataFile, const QByteArray& constFile,
                               const std::vector<QByteArray>& addonTexts) {
  auto cardFile = parseJson("data.json", dataFile);
  if (!cardFile) return std::unexpected(cardFile.error());
  auto constDocument = parseJson("const.json", constFile);
  if (!constDocument) return std::unexpected(constDocument.error());
  auto records = core::expandAlts(*cardFile);
  if (!records) return std::unexpected(records.error());

  // Runs before the constants and the card list are built, since both are made from the merged
  // documents. Parsing stops at the first bad text, but those before it are still merged: with
  // three texts and the second broken, only the first goes in.
  if (!addonTexts.empty()) {
    std::vector<core::Json> addons;
    std::optional<core::Error> failure;
    for (const QByteArray& text : addonTexts) {
      auto addon = parseJson("addon", text);
      if (!addon) {
        failure = addon.error();
        break;
      }
      addons.push_back(std::move(*addon));
    }
    // A parse failure found above is kept over a merge error, so one message is logged, for the
    // earlier cause.
    if (auto merged = core::mergeAddons(*records, *constDocument, addons); !merged && !failure)
      failure = merged.error();
    if (failure) services::logError("Компоновка аддонов не удалась:", QString::fromStdString(failure->message));
  }

  auto constants = core::CardConstants::fromJson(*constDocument);
  if (!constants) return std::unexpected(constants.error());
  auto library = std::make_shared<CardLibrary>();
  library->cards = core::CardList(std::move(*records));
  library->constants = std::move(*constants);

  core::Json list = core::Json::array();
  for (const core::CardRecord& record : library->cards.records()) {
    // The address the page asks the card-image route for this printing's picture.
    core::Json json = core::recordToJson(record);
    json["picture"] = "/assets/" + core::picturePath(record, library->constants);
    list.push_back(std::move(json));
  }
  // With the replace handler, invalid UTF-8 in a text becomes a replacement character; the default
  // handler would throw and end the load.
  library->cardsJson = QByteArray::fromStdString(list.dump(-1, ' ', false, core::Json::error_handler_t::replace));
  library->constsJson =
      QByteArray::fromStdString(library->constants.json().dump(-1, ' ', false, core::Json::error_handler_t::replace));
  return library;
}

LibraryResult loadCardLibrary(const services::Config& config, services::CardData* cardData) {
#ifdef ZYRK_TEST_HOOKS
  // Tests stand for a large card database, whose loading outlasts a page's start.
  if (const int delay = qEnvironmentVariableIntValue("ZYRK_TEST_CARDS_DELAY_MS"); delay > 0) QThread::msleep(delay);
#endif
  auto data = config.GetCardData();
  if (!data) return std::unexpected(data.error());
  auto consts = config.GetCardConst();
  if (!consts) return std::unexpected(consts.error());
  std::vector<QByteArray> addons;
  if (cardData && cardData->GetTestingMode()) {
    auto names = cardData->ListAddons();
    if (!names) {
      services::logError("Компоновка аддонов не удалась:", QString::fromStdString(names.error().message));
    } else {
      // The first addon that can't be read ends the list; the texts gathered before it are still
      // built in.
      for (const QString& name : *names) {
        auto text = cardData->GetAddonRaw(name);
        if (!text) {
          services::logError("Компоновка аддонов не удалась:", QString::fromStdString(text.error().message));
          break;
        }
        addons.push_back(*text);
      }
    }
  }
  return buildCardLibrary(*data, *consts, addons);
}

std::string addonDisplayName(const QString& fileName) {
  return core::addonDisplayName(fileName.toStdString());
}

void CardLibrarySource::reload() {
  QFuture<LibraryResult> next = QtConcurrent::run(load);
  std::lock_guard lock(mu);
  future = next;
}

QFuture<LibraryResult> CardLibrarySource::current() const {
  std::lock_guard lock(mu);
  return future;
}

std::shared_ptr<const CardLibrary> CardLibrarySource::loaded() const {
  const auto now = current();
  // A future that never ran also counts as finished, so the result count is checked before
  // result() is asked for.
  if (!now.isFinished() || now.isCanceled() || now.resultCount() == 0) return nullptr;
  const LibraryResult& result = now.result();
  return result ? *result : nullptr;
}

void CardLibrarySource::whenLoaded(QObject* context, std::function<void(const LibraryResult&)> then) const {
  const auto now = current();
  if (now.isFinished()) {
    then(now.resultCount() ? now.result() : LibraryResult(std::unexpected(core::Error{"карты ещё не загружены"})));
    return;
  }
  auto* watcher = new QFutureWatcher<LibraryResult>(context);
  // Connected before setFuture, so that a load ending in between is not missed.
  QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)] {
    const auto done = watcher->future();
    // Deleted later, because this lambda belongs to the watcher's own connection and is still
    // running.
    watcher->deleteLater();
    then(done.resultCount() ? done.result() : LibraryResult(std::unexpected(core::Error{"карты ещё не загружены"})));
  });
  watcher->setFuture(now);
}

}  // namespace zyrk::app
