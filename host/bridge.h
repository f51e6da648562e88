#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "card_library.h"
#include "protocol.h"
#include "store_cache.h"

namespace zyrk::host {

namespace protocol = app::protocol;

// The one object the page talks to over QWebChannel. The page calls call(); every call is
// answered exactly once by reply(callId, ok, payload), the payload being the result or, when
// not ok, the error text. Host events reach the page as event(name, data). With the stores
// given, a call that changed a store is answered once that change is on disk; answers and events
// still reach the page in the order they were made, so an event never overtakes an answer that
// waits for the disk.
class Bridge : public QObject, public protocol::EventSink {
  Q_OBJECT
 public:
  // Answers a call; may be invoked from any thread, once.
  using Reply = std::function<void(bool ok, const core::Json& payload)>;
  using Handler = std::function<void(const core::Json& args, Reply reply)>;
  // A method's arguments and result as the page's protocol file writes them.
  struct Shape {
    std::string args, result;
  };

  explicit Bridge(QObject* parent = nullptr) : QObject(parent) {}

  void add(const QString& service, const QString& method, Handler handler, Shape shape = {});
  // Answers wait for the store writes made since their call began.
  void answerAfterWrites(app::StoreCache& stores) { this->stores = &stores; }

  // A method of typed arguments: fn(Args...) returns its result (a value, std::expected or
  // nothing), or takes a last protocol::Done<T> and answers through it. Arguments are read with
  // their types checked; a wrong one is answered with an error naming it.
  template <class Fn>
  void handle(const char* service, const char* method, Fn fn);
  // The same for work on the card library: fn gets the loaded library first. Runs once the
  // library has loaded, without waiting on this thread; answers "карты ещё не загружены" when it
  // could not be loaded.
  template <class Fn>
  void handleWithCards(const char* service, const char* method, const app::CardLibrarySource& library, Fn fn);

  // The registered "Service.Method" names, sorted.
  QStringList methods() const;
  const std::map<std::string, Shape>& shapes() const { return methodShapes; }
  // Sends a host event to the page; safe from any thread.
  void emitEvent(const QString& name, const core::Json& data);
  void emitEvent(const char* name, core::Json data) override;
  void emitEventText(const char* name, const std::string& text) override;

  Q_INVOKABLE void call(const QString& service, const QString& method, const QString& argsJson, const QString& callId);

 signals:
  void reply(const QString& callId, bool ok, const QString& payloadJson);
  void event(const QString& name, const QString& dataJson);

 private:
  // Hands an event to the page after the current call has answered.
  void post(const QString& name, const QString& text);
  // Sends an answer once the store writes issued after `before` have settled.
  void deliver(const QString& callId, bool ok, const QString& text, std::uint64_t before);
  // An answer or an event on its way to the page; an answer may wait for the disk.
  struct Outgoing {
    std::uint64_t number;
    bool isReply;
    QString nameOrCallId;
    bool ok;
    QString text;
    bool ready;
  };
  void enqueue(Outgoing outgoing);
  // Sends what is ready at the head of the outbox, in order.
  void flush();
  QPointer<app::StoreCache> stores;
  std::deque<Outgoing> outbox;
  std::uint64_t nextOutgoing = 0;
  std::unordered_map<QString, Handler> handlers;
  std::map<std::string, Shape> methodShapes;
};

namespace bridge_detail {

template <class T>
struct IsDone : std::false_type {};
template <class T>
struct IsDone<protocol::Done<T>> : std::true_type {
  using Result = T;
};

template <class T>
struct IsExpected : std::false_type {
  using Value = T;
};
template <class T>
struct IsExpected<std::expected<T, core::Error>> : std::true_type {
  using Value = T;
};

template <class T>
std::string resultShape() {
  if constexpr (std::is_void_v<T>) {
    return "null";
  } else {
    return protocol::tsType<T>();
  }
}

// An argument read by position; a missing trailing argument reads as JSON null, so optional
// arguments may be left out.
template <class T>
std::optional<core::Error> readArg(const core::Json& args, std::size_t index, T& out) {
  static const core::Json kNull;
  const core::Json& value = index < args.size() ? args[index] : kNull;
  if (auto error = protocol::Traits<T>::read(value, out))
    return core::errorf("аргумент %d: %s", index + 1, error->message);
  return std::nullopt;
}

template <class T>
void answer(const Bridge::Reply& reply, const std::expected<T, core::Error>& result) {
  if (!result.has_value()) return reply(false, result.error().message);
  if constexpr (std::is_void_v<T>) {
    reply(true, nullptr);
  } else {
    reply(true, protocol::write(*result));
  }
}

template <class Tuple, std::size_t... I>
std::optional<core::Error> readArgs(const core::Json& args, Tuple& out, std::index_sequence<I...>) {
  std::optional<core::Error> error;
  ((error = error ? error : readArg(args, I, std::get<I>(out))), ...);
  return error;
}

template <class T>
struct IsOptionalArg : std::false_type {};
template <class T>
struct IsOptionalArg<std::optional<T>> : std::true_type {};

// Trailing arguments that may be null may also be left out: "[string, (boolean | null)?]".
template <class... T>
std::string argsShape() {
  std::vector<std::string> types{protocol::tsType<T>()...};
  const std::vector<bool> optional{IsOptionalArg<T>::value...};
  std::size_t required = types.size();
  while (required > 0 && optional[required - 1]) --required;
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    out += (i ? ", " : "") + (i < required ? types[i] : "(" + types[i] + ")?");
  }
  return "[" + out + "]";
}

template <class... T>
std::string argsShapeOf(std::tuple<T...>*) {
  return argsShape<T...>();
}

template <class All, std::size_t First, std::size_t... I>
auto sliceOf(std::index_sequence<I...>) -> std::tuple<std::tuple_element_t<First + I, All>...>;

// Makes a handler of fn. WithCards: fn's first parameter is the card library (a reference or a
// shared pointer), not read from the page. The rest are the typed arguments and, for an
// asynchronous method, its Done.
template <bool WithCards, class Fn, class R, class... A>
std::pair<Bridge::Handler, Bridge::Shape> bind(Fn fn, std::function<R(A...)>*, const app::CardLibrarySource* library,
                                               QObject* context) {
  using All = std::tuple<std::decay_t<A>..., void*>;
  constexpr std::size_t first = WithCards ? 1 : 0;
  constexpr std::size_t last = sizeof...(A) > 0 ? sizeof...(A) - 1 : 0;
  constexpr bool async = sizeof...(A) > first && IsDone<std::tuple_element_t<last, All>>::value;
  constexpr std::size_t count = sizeof...(A) - first - (async ? 1 : 0);
  using Args = decltype(sliceOf<All, first>(std::make_index_sequence<count>{}));
  Bridge::Shape shape;
  shape.args = argsShapeOf(static_cast<Args*>(nullptr));
  if constexpr (async) {
    shape.result = resultShape<typename IsDone<std::tuple_element_t<last, All>>::Result>();
  } else {
    shape.result = resultShape<typename IsExpected<R>::Value>();
  }
  Bridge::Handler handler = [fn = std::move(fn), library, context](const core::Json& json, Bridge::Reply reply) {
    auto args = std::make_shared<Args>();
    constexpr std::size_t most = std::tuple_size_v<Args>;
    if (json.size() > most) return reply(false, core::textf("лишние аргументы: ожидается не больше %d", most));
    if (auto error = readArgs(json, *args, std::make_index_sequence<count>{})) return reply(false, error->message);
    const auto run = [fn, args, reply](auto&&... prefix) {
      if constexpr (async) {
        using Done = std::tuple_element_t<last, All>;
        using T = typename IsDone<Done>::Result;
        std::apply(
            [&](auto&... a) {
              fn(prefix..., std::move(a)...,
                 Done([reply](const std::expected<T, core::Error>& result) { answer<T>(reply, result); }));
            },
            *args);
      } else if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... a) { fn(prefix..., std::move(a)...); }, *args);
        reply(true, nullptr);
      } else if constexpr (IsExpected<R>::value) {
        answer<typename IsExpected<R>::Value>(
            reply, std::apply([&](auto&... a) { return fn(prefix..., std::move(a)...); }, *args));
      } else {
        reply(true, protocol::write(std::apply([&](auto&... a) { return fn(prefix..., std::move(a)...); }, *args)));
      }
    };
    if constexpr (WithCards) {
      library->whenLoaded(context, [run, reply](const app::LibraryResult& loaded) {
        if (!loaded || !*loaded) return reply(false, "карты ещё не загружены");
        using Library = std::tuple_element_t<0, All>;
        if constexpr (std::is_same_v<Library, app::CardLibrary>) {
          run(**loaded);
        } else {
          run(*loaded);
        }
      });
    } else {
      run();
    }
  };
  return {std::move(handler), shape};
}

}  // namespace bridge_detail

template <class Fn>
void Bridge::handle(const char* service, const char* method, Fn fn) {
  using Sig = decltype(std::function{fn});
  auto [handler, shape] = bridge_detail::bind<false>(std::move(fn), static_cast<Sig*>(nullptr), nullptr, this);
  add(service, method, std::move(handler), shape);
}

template <class Fn>
void Bridge::handleWithCards(const char* service, const char* method, const app::CardLibrarySource& library, Fn fn) {
  using Sig = decltype(std::function{fn});
  auto [handler, shape] = bridge_detail::bind<true>(std::move(fn), static_cast<Sig*>(nullptr), &library, this);
  add(service, method, std::move(handler), shape);
}

}  // namespace zyrk::host
