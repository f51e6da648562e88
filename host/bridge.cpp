/*
 * Carries the page's calls to the registered handlers and brings answers and events back in one
 * ordered stream. A handler may answer from any thread; its answer is queued to the bridge's
 * thread, which owns the outbox, and events take the same way. There each item gets a number and
 * waits until it is ready and everything before it has been sent.
 */
#include "bridge.h"

#include <QMetaObject>
#include <QPointer>

namespace zyrk::host {

namespace {

// Invalid UTF-8 is replaced instead of making dump throw, so a damaged string cannot cost the page
// its answer.
QString dumpJson(const core::Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

}  // namespace

// Adding the same service and method again replaces both the handler and its shape.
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
      this,
      [this, name, text] {
        // The number is taken when this runs, not when post was called, so numbers follow the
        // order in the outbox.
        enqueue({nextOutgoing++, false, name, true, text, true});
      },
      Qt::QueuedConnection);
}

void Bridge::enqueue(Outgoing outgoing) {
  outbox.push_back(std::move(outgoing));
  flush();
}

void Bridge::flush() {
  // If answer 5 waits for the disk and event 6 is ready, neither is sent; once 5 is ready, both go
  // in that order.
  while (!outbox.empty() && outbox.front().ready) {
    const Outgoing next = std::move(outbox.front());
    // Removed before the signal is emitted, so a slot that leads back into flush cannot send it
    // twice.
    outbox.pop_front();
    if (next.isReply) {
      emit reply(next.nameOrCallId, next.ok, next.text);
    } else {
      emit event(next.nameOrCallId, next.text);
    }
  }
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

// With 7 writes issued before the call and 7 now, the answer is ready at once; with 9 now, it
// waits for write 9. Writes of other calls made meanwhile count as well.
void Bridge::deliver(const QString& callId, bool ok, const QString& text, std::uint64_t before) {
  // An edit is acknowledged only once it is on disk; a call that wrote nothing is not held up.
  const std::uint64_t upTo = stores ? stores->writesIssued() : 0;
  const std::uint64_t number = nextOutgoing++;
  enqueue({number, true, callId, ok, text, upTo <= before});
  if (upTo <= before) return;
  // Registered after the answer is in the outbox, so the callback finds it even when it runs at
  // once.
  stores->whenWritten(upTo, [self = QPointer<Bridge>(this), number] {
    if (!self) return;
    for (Outgoing& waiting : self->outbox) {
      if (waiting.number == number) waiting.ready = true;
    }
    self->flush();
  });
}

void Bridge::call(const QString& service, const QString& method, const QString& argsJson, const QString& callId) {
  QPointer<Bridge> self(this);
  // Taken before the handler runs, so that the handler's own writes count as newer.
  const std::uint64_t before = stores ? stores->writesIssued() : 0;
  Reply answer = [self, callId, before](bool ok, const core::Json& payload) {
    const QString text = dumpJson(payload);
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, callId, ok, text, before] {
          if (self) self->deliver(callId, ok, text, before);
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
  // Text that cannot be parsed becomes JSON null and fails the array check below, with the same
  // error as a non-array.
  const core::Json args = parsed ? *parsed : core::Json();
  if (!args.is_array()) {
    answer(false, core::textf("метод %q: аргументы не массив JSON", (service + '.' + method).toStdString()));
    return;
  }
  // A fault inside a method is answered as an error; it never takes the program down.
  try {
    // Only what the handler throws before returning is caught here; work it passes to another
    // thread must answer its own errors.
    handler->second(args, answer);
  } catch (const std::exception& e) {
    answer(false, core::textf("метод %q: внутренняя ошибка: %s", (service + '.' + method).toStdString(), e.what()));
  }
}

}  // namespace zyrk::host
