#include "bridge.h"

#include <QMetaObject>
#include <QPointer>

namespace zyrk::host {

namespace {

QString dumpJson(const core::Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

}  // namespace

void Bridge::add(const QString& service, const QString& method, Handler handler, Shape shape) {
  handlers[service + '.' + method] = std::move(handler);
  methodShapes[(service + '.' + method).toStdString()] = std::move(shape);
}

QStringList Bridge::methods() const {
  QStringList names;
  for (const auto& entry : handlers) names << entry.first;
  names.sort();
  return names;
}

void Bridge::post(const QString& name, const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, name, text] { emit event(name, text); }, Qt::QueuedConnection);
}

void Bridge::emitEvent(const QString& name, const core::Json& data) {
  post(name, dumpJson(data));
}

void Bridge::emitEvent(const char* name, core::Json data) {
  emitEvent(QString::fromUtf8(name), data);
}

void Bridge::emitEventText(const char* name, const std::string& text) {
  post(QString::fromUtf8(name), QString::fromStdString(text));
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

  const auto handler = handlers.find(service + '.' + method);
  if (handler == handlers.end()) {
    answer(false, core::textf("неизвестный метод %q", (service + '.' + method).toStdString()));
    return;
  }
  const std::string text = argsJson.isEmpty() ? std::string("[]") : argsJson.toStdString();
  const auto parsed = protocol::parseJson(text);
  const core::Json args = parsed ? *parsed : core::Json();
  if (!args.is_array()) {
    answer(false, core::textf("метод %q: аргументы не массив JSON", (service + '.' + method).toStdString()));
    return;
  }
  // A fault inside a method is answered as an error; it never takes the program down.
  try {
    handler->second(args, answer);
  } catch (const std::exception& e) {
    answer(false, core::textf("метод %q: внутренняя ошибка: %s", (service + '.' + method).toStdString(), e.what()));
  }
}

}  // namespace zyrk::host
