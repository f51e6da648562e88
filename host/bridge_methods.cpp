#include "bridge_methods.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zyrk::host {

namespace {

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

std::expected<core::Json, core::Error> asText(std::expected<QByteArray, core::Error> bytes) {
  if (!bytes) return std::unexpected(bytes.error());
  return core::Json(bytes->toStdString());
}

}  // namespace

void registerBridgeMethods(Bridge& bridge, const BridgeServices& services) {
  services::Config* config = services.config;
  bridge.add("Config", "GetBootstrap",
             [config](const core::Json&, Reply reply) { reply(true, config->GetBootstrap()); });
  bridge.add("Config", "GetCardData", [config](const core::Json&, Reply reply) {
    replyFromPool([config] { return asText(config->GetCardData()); }, std::move(reply));
  });
  bridge.add("Config", "GetCardConst", [config](const core::Json&, Reply reply) {
    replyFromPool([config] { return asText(config->GetCardConst()); }, std::move(reply));
  });
  // Resolves once the card library is built: its counts, or the loading error.
  bridge.add("Cards", "Load", [library = services.library](const core::Json&, Reply reply) {
    replyFromPool(
        [library]() -> std::expected<core::Json, core::Error> {
          const auto& result = library.result();
          if (!result) return std::unexpected(result.error());
          core::Json summary = core::Json::object();
          summary["records"] = (*result)->cards.size();
          summary["sets"] = (*result)->constants.sets().size();
          return summary;
        },
        std::move(reply));
  });
}

}  // namespace zyrk::host
