#include "bridge.h"

#include <QMetaObject>
#include <QPointer>

#include "common/go_format.h"

namespace zyrk::host {

namespace {

QString dumpJson(const core::Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

}  // namespace

void Bridge::add(const QString& service, const QString& method, Handler handler) {
  handlers_[service + '.' + method] = std::move(handler);
}

QStringList Bridge::methods() const {
  QStringList names;
  for (const auto& entry : handlers_) names << entry.first;
  names.sort();
  return names;
}

void Bridge::emitEvent(const QString& name, const core::Json& data) {
  const QString text = dumpJson(data);
  QMetaObject::invokeMethod(
      this, [this, name, text] { emit event(name, text); }, Qt::QueuedConnection);
}

void Bridge::call(const QString& service, const QString& method, const QString& argsJson, const QString& callId) {
  QPointer<Bridge> self(this);
  Reply answer = [self, callId](bool ok, const core::Json& payload) {
    const QString text = dumpJson(payload);
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, callId, ok, text] {
          if (self) emit self->reply(callId, ok, text);
        },
        Qt::QueuedConnection);
  };

  const auto handler = handlers_.find(service + '.' + method);
  if (handler == handlers_.end()) {
    answer(false, core::textf("неизвестный метод %q", (service + '.' + method).toStdString()));
    return;
  }
  const std::string text = argsJson.isEmpty() ? std::string("[]") : argsJson.toStdString();
  core::Json args = core::Json::parse(text, nullptr, false);
  if (!args.is_array()) {
    answer(false, core::textf("метод %q: аргументы не массив JSON", (service + '.' + method).toStdString()));
    return;
  }
  handler->second(args, std::move(answer));
}

}  // namespace zyrk::host
