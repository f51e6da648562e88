// Guided tours: each screen explains itself step by step over a dimmed page. A step names the
// element to highlight by a selector; when nothing visible matches (the selector "app" never
// does), the popover stands alone at the centre of the window.
import { driver, type Alignment, type Driver, type Side } from "driver.js";
import "driver.js/dist/driver.css";

export type TourName = "encyclopedia" | "deckbuilder" | "decks" | "draft" | "deal";
type Step = [anchor: string, title: string, side: Side, align: Alignment, description: string];

const TOURS: Record<TourName, Step[]> = {
  encyclopedia: [
    [
      "app",
      "Добро пожаловать!",
      "top",
      "start",
      "Это новая энциклопедия ККИ Drakvel. Сейчас я коротко расскажу что тут есть и как ей пользоваться.",
    ],
    [
      ".driver-search",
      "Поиск",
      "right",
      "start",
      "Ищи карты по названию, номеру или кусочку текста.<br>Нажми <b>Ctrl+F</b> в любом месте — и можно сразу печатать.",
    ],
    [".driver-sort", "Сортировка", "right", "center", "Результат можно по-разному отсортировать."],
    [
      ".driver-filter",
      "Фильтры",
      "right",
      "center",
      "<b>«В наличии»</b> оставит только то, что есть в этой коллекции.<br><b>«Суммарно»</b> прячет особые версии карт " +
        "(<i>фойлы</i>, <i>полноформатные</i>) и считает их вместе с обычными, сними галочку — и они появятся.",
    ],
    [
      ".driver-other-filter",
      "Ещё фильтры",
      "right",
      "center",
      "Полный набор фильтров, почти как и раньше. Но думаю, мы добавим ещё чуть позже.",
    ],
    [
      ".driver-display",
      "Отображение",
      "right",
      "end",
      "Размер карт и что на них показывать.<br>Размер меняет и <b>Shift + колесо мыши</b> над картами.",
    ],
    [
      ".content .card:first-child",
      "Карты",
      "bottom",
      "center",
      "<b>Правый клик</b> открывает карту, там можно поправить число копий.<br><b>Клик</b> добавляет одну, " +
        "<b>Alt+клик</b> убирает одну.<br>Наведи курсор и нажми <b>цифру</b> — столько копий и будет.",
    ],
    [
      ".content .card:first-child",
      "Избранное",
      "bottom",
      "center",
      "<b>Средняя кнопка мыши</b> или <b>Ctrl+правый клик</b> добавляет карту в избранное.",
    ],
    [
      ".driver-menu",
      "Импорт и экспорт",
      "bottom",
      "start",
      "Коллекцию можно сохранить в файл, а такие файлы — добавить к любой загруженной коллекции или вычесть из неё: " +
        "удобно для <i>обмена</i> и <i>продажи</i>.<br>Ещё тут экспорт в форматы дружественных проектов.",
    ],
    [".driver-stats", "Статистики", "bottom", "start", "А тут можно посмотреть сводные статистики."],
    ["app", "Удачи!", "top", "center", "Надеюсь, тебе понравится и будет удобно. Пиши, если что не так..."],
  ],
  deckbuilder: [
    [".diver-deck-name", "Редактирование колоды", "right", "start", "Назови как считаешь нужным."],
    [
      ".content",
      "Добавление карт",
      "right",
      "start",
      "В списке карт <b>клик</b> добавляет карту в колоду, <b>Alt+клик</b> убирает одну.<br><b>Правый клик</b> показывает карту целиком.",
    ],
    [
      ".decklist",
      "Удаление карт",
      "left",
      "start",
      "А в самой колоде наоборот: <b>клик</b> убирает одну копию, <b>Alt+клик</b> добавляет.<br><b>Правый клик</b> показывает карту.",
    ],
    [
      ".driver-deck-order",
      "Сортировка списка",
      "right",
      "start",
      "Список колоды можно по-разному отсортировать и сгруппировать — жми, пока не понравится.",
    ],
    [
      ".driver-actions",
      "Экспорт колоды",
      "right",
      "end",
      "Тут колоду можно сохранить, выгрузить для настольного симулятора или картинкой, поставить ей теги, " +
        "рассмотреть подробнее и глянуть немного статистики.<br>Удалить колоду — в меню.",
    ],
    [".deck_stats", "Статистика", "left", "end", "...и тут немного статистики. Пока так."],
    [
      ".driver-deckbuilder-deal",
      "Раздача",
      "right",
      "end",
      "Попробуй раздать колоду: разложи отряд на поле, а кристаллы посчитаются <i>сами</i>.",
    ],
    [".driver-deckbuilder-detail", "Подробно", "right", "end", "А тут рассмотреть колоду чуть подробнее."],
    ["app", "Внимание!", "right", "end", "Спасибо за внимание..."],
  ],
  decks: [
    [
      ".driver-deck-build",
      "Редактор колод!",
      "top",
      "start",
      "Второй раздел энциклопедии, где ты можешь составлять и хранить все свои колоды.",
    ],
    [
      ".diver-deck-edit",
      "Добавление и импорт",
      "right",
      "start",
      "Новую колоду можно собрать вручную — жми сюда.<br>А готовую — просто <b>перетащи файлом</b> в окно, я её импортирую.",
    ],
    [
      ".driver-filter",
      "Поиск и фильтры",
      "right",
      "start",
      "Колоды можно фильровать и искать по имени, список тегов можно редактировать",
    ],
    [
      ".driver-decks",
      "Теги и быстрые действия",
      "left",
      "start",
      "Наведи курсор на колоду и нажми <b>Del</b> или <b>Backspace</b> — она удалится.<br>" +
        "<b>Ctrl+цифра</b> ставит или снимает один из первых 9 тегов.",
    ],
  ],
  draft: [
    [
      ".driver-deck-limited",
      "Лимитед!",
      "top",
      "start",
      "Драфт за общим столом: с ботами, с живыми соперниками по сети или вперемешку.<br>" +
        "От числа мест за столом зависит, какие карты к тебе <i>вернутся</i>.",
    ],
    [
      ".driver-tournir-type",
      "Можно и силед",
      "top",
      "start",
      "Выбери драфт или силед.<br><b>Совет:</b> заполни первые 3 бустера для драфта, а последние 2 — для силеда, " +
        "4-й оставь пустым, и переключаться будет проще.",
    ],
    [
      ".driver-train-mode",
      "Режимы",
      "bottom",
      "start",
      "<b>Тренировка</b> — видно всё, таймер мягкий.<br><b>Обучение</b> — боты ещё и подсказывают статистически лучший пик.<br>" +
        "<b>Турнир</b> — чужого не видно, своя колода закрыта до конца сета, минута на пик.",
    ],
    [
      ".driver-online",
      "Онлайн",
      "bottom",
      "start",
      "<b>Игрок</b> входит в комнату по ключу. <b>Хост-игрок</b> создаёт комнату и играет сам. " +
        "<b>Хост-судья</b> ведёт турнир не играя: в конце видит все колоды и может ставить таймер на паузу.<br>" +
        "Ключ комнаты — любой текст, или нажми кубик, и он соберётся из названий карт.<br>" +
        "В лобби места меняются перетаскиванием за <b>≡</b>: от этого зависит, кто кому передаёт бустеры.",
    ],
    [
      ".driver-tournir-model",
      "Боты",
      "bottom",
      "start",
      "Боты заполняют стол (поставь 0, если ждёшь только живых игроков).<br>" +
        "Модель решает, как они пикают: по одной из двух статистик пиков или по модели <i>Халвор</i>.",
    ],
    [
      "app",
      "Перерывы",
      "right",
      "start",
      "Между сетами есть перерыв, чтобы рассмотреть свои пики (в турнире — единственный шанс), он заканчивается кнопкой " +
        "<b>«Готов»</b>. Когда готовы все, следующий сет начнётся раньше.<br>" +
        "После твоего пика бустер сереет, пока остальные выбирают.",
    ],
    [
      "app",
      "Начать и закончить",
      "right",
      "start",
      "Драфт можно прервать и потом вернуться к нему через <b>«Продолжить прошлый»</b>: недобранный бустер и колода запомнятся.<br>" +
        "Онлайн переживает обрывы связи: гостям предложат переподключиться, а хосту — восстановить турнир.",
    ],
    [
      "app",
      "Колоды",
      "right",
      "start",
      "Все пики по умолчанию кладутся в сайд. Готовую колоду можно отправить в редактор колод и попробовать раздать.<br>" +
        "<b>Shift + колесо</b> меняет размер карт где угодно.",
    ],
  ],
  deal: [
    [
      ".driver-deck-deal",
      "Воу, подбор отряда!",
      "top",
      "start",
      "Раздай руку и попробуй собрать отряд: законность и кристаллы считаются <i>сами</i>.",
    ],
    [
      ".driver-decks",
      "Колоды",
      "right",
      "start",
      "Тут все твои колоды: их можно сортировать и фильтровать по тегам.<br>Выбери колоду, чтобы продолжить, или сначала собери её.",
    ],
    [
      ".driver-field",
      "Поле",
      "right",
      "start",
      "Расставь отряд. Ниже — статистика и кристаллы на I и II ход.<br>Сетка не меняется и помещается в экран.<br>" +
        "Над картой работают клавиши <b>t</b> и <b>f</b>.",
    ],
    [
      "aside.right",
      "Управление",
      "left",
      "start",
      "Колода и кнопки — как в редакторе колод.<br>Одним кликом переключаешься между правкой колоды и расстановкой.",
    ],
    ["app", "До новых встреч...", "right", "start", "...ребята!"],
  ],
};

// The first matching element that takes up room on the page: panels hidden in a narrow window
// or emptied sections are passed over.
function shownElement(selector: string): Element | undefined {
  return Array.from(document.querySelectorAll(selector)).find((element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  });
}

let active: Driver | null = null;
let activeName: TourName | null = null;

// Escape closes the tour and the arrows step through it before any screen sees the key: a
// screen's own Escape would otherwise leave it or close its panels under the tour.
function onKey(event: KeyboardEvent) {
  if (!active) return;
  const target = event.target as HTMLElement | null;
  const typing = !!target?.closest?.("input, textarea, select, [contenteditable='true']");
  if (event.key === "Escape") active.destroy();
  else if (event.key === "ArrowRight" && !typing) active.moveNext();
  else if (event.key === "ArrowLeft" && !typing) {
    if (active.hasPreviousStep()) active.movePrevious();
  } else return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

export function stopTour() {
  active?.destroy();
}

export function startTour(name: TourName) {
  stopTour();
  const tour = driver({
    showProgress: false,
    animate: true,
    overlayColor: "#222",
    overlayOpacity: 0.7,
    allowClose: true,
    overlayClickBehavior: "close",
    allowKeyboardControl: false,
    smoothScroll: true,
    stagePadding: 10,
    stageRadius: 5,
    popoverOffset: 10,
    popoverClass: "tour-popover",
    showButtons: ["next", "previous", "close"],
    nextBtnText: "Далее",
    prevBtnText: "Назад",
    doneBtnText: "Завершить",
    closeBtnLabel: "Закрыть",
    steps: TOURS[name].map(([anchor, title, side, align, description]) => ({
      element: () => shownElement(anchor) as Element,
      popover: { title, description, side, align },
    })),
    onDestroyed: () => {
      if (active !== tour) return;
      active = null;
      activeName = null;
      window.removeEventListener("keydown", onKey, true);
    },
  });
  active = tour;
  activeName = name;
  window.addEventListener("keydown", onKey, true);
  // The menu that asked for the tour closes first, so the steps measure the screen as shown.
  setTimeout(() => active === tour && tour.drive(), 0);
}

// Ends the tour of a screen that is going away, when it runs.
export function stopTourOf(name: TourName) {
  if (activeName === name) stopTour();
}
