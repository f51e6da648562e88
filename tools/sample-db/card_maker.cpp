/*
 * Builds the two JSON documents of the sample database, the constants and the base cards, in
 * memory; writing them to disk is left to the caller. The set plan feeds both: its ids and names
 * go into the constants, and its counts drive the card loop. Cards come from one generator with a
 * fixed seed, passed by reference into the name maker, so names and card fields share a single
 * sequence of draws. The order of draws is therefore part of the result: an added, dropped or
 * moved draw changes what follows it.
 */
#include "card_maker.h"

#include <set>

#include "collection/search_stems.h"

namespace zyrk::sampledb {

using core::Json;

namespace {

// 36 adjectives and 50 nouns give 1800 plain pairs, and the set plan asks for 1769 names.
// NameMaker relies on that surplus, so check the totals before shortening either list.
const std::vector<std::string> kAdjectives = {
    "Чёрный",  "Тёмный",   "Лёгкий",    "Древний",  "Огненный", "Ледяной",  "Лесной",     "Болотный", "Горный",
    "Степной", "Яростный", "Мудрый",    "Быстрый",  "Золотой",  "Каменный", "Железный",   "Серый",    "Дикий",
    "Верный",  "Старый",   "Юный",      "Грозный",  "Тихий",    "Кровавый", "Призрачный", "Звёздный", "Северный",
    "Южный",   "Ночной",   "Солнечный", "Туманный", "Громовой", "Костяной", "Небесный",   "Пещерный", "Зелёный"};

// The nouns are masculine to agree with the adjectives, since next() joins the words without
// inflecting them. Each begins with a Cyrillic capital, which lowerFirst needs.
const std::vector<std::string> kNouns = {
    "Страж",    "Воин",      "Маг",     "Охотник",   "Ёж",      "Волк",     "Медведь",   "Орёл",      "Тролль",
    "Гном",     "Эльф",      "Рыцарь",  "Шаман",     "Друид",   "Голем",    "Дракон",    "Кентавр",   "Лучник",
    "Копейщик", "Гонец",     "Жрец",    "Колдун",    "Берсерк", "Следопыт", "Разведчик", "Владыка",   "Пророк",
    "Скиталец", "Кузнец",    "Алхимик", "Змей",      "Ворон",   "Вепрь",    "Паук",      "Лис",       "Барс",
    "Исполин",  "Сторож",    "Ловчий",  "Отшельник", "Мечник",  "Демон",    "Дух",       "Оборотень", "Вожак",
    "Стрелок",  "Хранитель", "Чародей", "Знахарь",   "Всадник"};

// Genitive forms, because they follow "из" in a name.
const std::vector<std::string> kPlaces = {"Бездны", "Чащи",     "Топей",    "Пустоши",
                                          "Ущелья", "Крепости", "Курганов", "Ледников"};

// Each phrase carries its own full stop, so makeCards can join two of them with a bare space.
const std::vector<std::string> kPhrases = {
    "Удар по цели наносит дополнительную рану.",
    "Разящий удар: +2 к сильному удару.",
    "Получает броню 1 до конца хода.",
    "Огонь поражает соседних существ.",
    "Может атаковать летающих существ.",
    "При входе в игру возьмите карту.",
    "Защита от магии.",
    "Регенерация 2.",
    "Направленный удар 1.",
    "Не может быть целью заклинаний.",
    "Когда это существо погибает, получите кристалл.",
    "Атака через головы.",
    "Опыт в атаке 1.",
    "Яд: цель теряет 1 здоровье в начале хода.",
    "Бьёт первым и не получает ответного удара.",
    "Ещё одно действие после перемещения.",
    "Лечит союзника на 2 здоровья.",
    "Всегда может отступить на соседнюю клетку.",
    "#огнем атакует все цели рядом.",
    "#яд на цели не исчезает.",
    "Нельзя лечить, пока на поле есть Ёж.",
};

// A card's alternates are written in this order, whatever order they were drawn in. Each key has a
// label in makeConstants, and a new key needs one there too.
const std::vector<std::string> kAltKeys = {"alt", "alt_2", "f",  "pf", "altf", "alt_2f", "altpf", "fpf", "altfpf",
                                           "of",  "altof", "ng", "ub", "ud",   "ul",     "un",    "b"};
// Must stay a subset of kAltKeys: promos are gathered while walking that list, so a key found only
// here would never appear.
const std::vector<std::string> kPromoKeys = {"pf", "altpf", "fpf", "altfpf", "b"};

// Each entry is the complete class list of a card, so a single pick can give two classes, as with
// "Гном" and "Воин".
const std::vector<std::vector<std::string>> kClasses = {
    {""}, {"Воин"}, {"Маг"}, {"Гном", "Воин"}, {"Эльф"}, {"Герой-воин"}, {"Герой-маг"}, {"Нежить"}, {"Зверь"}};

std::string numberText(int n) {
  return std::to_string(n);
}

// Unique card names: adjective and noun, now and then a hyphenated pair, a name with a place
// or a single word.
class NameMaker {
 public:
  // The serial decides the form of the name and the random source its words: serials 5 and 42 give
  // a hyphenated pair, 7 and 48 a name with a place, 11 and 64 a single noun. Where a serial fits
  // two forms, the earlier branch wins.
  std::string next(Random& random, int serial) {
    // A special form gets one try; after a clash every further attempt is a plain pair, because
    // single nouns are few. The loop has no other limit: it ends because there are more pairs than
    // cards, so a larger set plan needs more words.
    for (int attempt = 0;; ++attempt) {
      std::string name;
      if (serial % 37 == 5 && attempt == 0) {
        std::string second = random.pick(kNouns);
        // "Волк" and "Ёж" become "Волк-ёж".
        second = lowerFirst(second);
        name = random.pick(kNouns) + "-" + second;
      } else if (serial % 41 == 7 && attempt == 0) {
        name = random.pick(kNouns) + " из " + random.pick(kPlaces);
      } else if (serial % 53 == 11 && attempt == 0) {
        name = random.pick(kNouns);
      } else {
        name = random.pick(kAdjectives) + " " + random.pick(kNouns);
      }
      // insert() reports false for a name already taken. The retry then draws again, which also
      // shifts the draws of the cards that follow.
      if (used_.insert(name).second) return name;
    }
  }

 private:
  // Looks the first letter up among the capitals and takes the small letter at the same byte
  // offset.
  static std::string lowerFirst(const std::string& word) {
    // The nouns begin with a two-byte Cyrillic capital; lower-case it.
    const std::u8string_view capitals = u8"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    // Must list the letters in the same order as the capitals, two bytes each, since one offset
    // serves both strings.
    const std::u8string_view smalls = u8"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    const std::string head = word.substr(0, 2);
    // Steps by two bytes to stay on letter boundaries; a step of one could match the second half
    // of one letter with the first half of the next.
    for (std::size_t i = 0; i < capitals.size(); i += 2) {
      if (head == std::string(reinterpret_cast<const char*>(capitals.data()) + i, 2)) {
        return std::string(reinterpret_cast<const char*>(smalls.data()) + i, 2) + word.substr(2);
      }
    }
    // A word that starts with anything else comes back unchanged.
    return word;
  }

  // Lives as long as the NameMaker. makeCards creates one before its set loop, so names are unique
  // across sets and not just within one.
  std::set<std::string> used_;
};

// The stems of a card's name and text, each preceded by one space.
std::string tokensOf(const std::string& text) {
  std::string tokens;
  for (const std::string& stem : core::searchStems(text)) {
    // An empty stem would leave two spaces in a row.
    if (!stem.empty()) tokens += " " + stem;
  }
  return tokens;
}

// The same flag in either notation: true becomes 1 or true, false becomes 0 or false.
Json flag(bool value, bool asNumber) {
  return asNumber ? Json(value ? 1 : 0) : Json(value);
}

}  // namespace

const std::vector<SetPlan>& setPlans() {
  // The order matters as well as the counts: serial numbers and random draws run through the sets
  // in this order, so resizing one set changes the cards of those after it. Counts must stay below
  // 1000, because a card id is the set id times 1000 plus the number.
  static const std::vector<SetPlan> plans = {
      {10, "Пробуждение", 200}, {20, "Стражи Тумана", 200},  {21, "Осколки Бури", 19},   {22, "Северный Рубеж", 36},
      {30, "Пламя Хаоса", 199}, {40, "Легенды Глубин", 220}, {50, "Ледяные Клыки", 220}, {60, "Тёмный Прилив", 220},
      {70, "Сердце Леса", 220}, {71, "Лесные Тропы", 15},    {80, "Небесная Кузня", 220}};
  return plans;
}

Json makeConstants() {
  Json c = Json::object();
  Json sets = Json::object();
  for (const SetPlan& plan : setPlans()) sets[numberText(plan.id)] = plan.name;
  c["sets"] = sets;
  c["sets_rotated"] = {"10", "20", "21", "22"};
  c["rarities"] = {{"1", "Частая"}, {"2", "Необычная"}, {"3", "Редкая"}, {"4", "Ультраредкая"}};
  // The keys are single bits, the values makeCards produces with 1 << n, plus 32 for neutral.
  c["colors"] = {{"1", "Горы"}, {"2", "Леса"}, {"4", "Степи"}, {"8", "Болота"}, {"16", "Тьма"}, {"32", "Нейтральная"}};
  c["eliteness"] = {{"0", "Рядовая"}, {"1", "Элитная"}};

  Json alternatives = Json::object();
  alternatives[""] = "Всего";
  alternatives["t0"] = "Первый тираж";
  alternatives["t1"] = "Второй тираж";
  alternatives["t2"] = "Третий тираж";
  alternatives["t3"] = "Четвёртый тираж";
  const std::vector<std::pair<std::string, std::string>> altLabels = {
      {"alt", "Альтернативная"},
      {"alt_2", "Вторая альтернативная"},
      {"f", "Фольга"},
      {"pf", "Промо-фольга"},
      {"altf", "Альтернативная фольга"},
      {"alt_2f", "Вторая альтернативная фольга"},
      {"altpf", "Альтернативная промо-фольга"},
      {"fpf", "Полноформатная промо-фольга"},
      {"altfpf", "Альтернативная полноформатная промо-фольга"},
      {"of", "Обратная фольга"},
      {"altof", "Альтернативная обратная фольга"},
      {"ng", "Новогодняя"},
      {"ub", "Без рамки"},
      {"ud", "Без рамки, тёмная"},
      {"ul", "Без рамки, светлая"},
      {"un", "Без рамки, ночная"},
      {"b", "Бонусная"},
      {"sign", "С автографом"},
      {"damaged", "Повреждённая"},
      {"foreign", "Иностранная"}};
  for (const auto& [key, label] : altLabels) alternatives[key] = label;
  c["alternatives"] = alternatives;
  // None of these is in kAltKeys, so no generated card lists one among its alternates. They still
  // need labels in the table above.
  c["user_alternatives"] = {"sign", "damaged", "foreign"};
  c["creature_types"] = {
      {"1", "Воин"}, {"2", "Существо"}, {"3", "Артефакт"}, {"4", "Местность"}, {"5", "Предводитель"}};
  c["collection_counts"] = {{"0", "Нет"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5 и больше"}};
  Json orders = Json::object();
  for (const auto& [key, label] : std::vector<std::pair<std::string, std::string>>{{"num", "По номеру"},
                                                                                   {"color", "По стихии"},
                                                                                   {"rarity", "По редкости"},
                                                                                   {"cost", "По стоимости"},
                                                                                   {"name", "По названию"},
                                                                                   {"life", "По здоровью"},
                                                                                   {"price", "По цене"},
                                                                                   {"halvor", "По модели Халвора"},
                                                                                   {"motd", "По статистике драфтов"}}) {
    orders[key] = label;
  }
  c["orders"] = orders;
  // Foil prints share the picture of the art they are printed with; "altf" uses the "alt" art.
  c["art_suffix"] = {{"f", ""}, {"of", ""}, {"pf", "p"}, {"altf", "alt"}, {"alt_2f", "alt_2"}, {"altof", "alt"}};
  Json icons = Json::object();
  for (const auto& [key, label] : std::vector<std::pair<std::string, std::string>>{{"uniq", "Уникальная"},
                                                                                   {"nuniq", "Не уникальная"},
                                                                                   {"ova", "Опыт в атаке"},
                                                                                   {"ovz", "Опыт в защите"},
                                                                                   {"regen", "Регенерация"},
                                                                                   {"armor", "Броня"},
                                                                                   {"direct", "Направленный удар"},
                                                                                   {"stamina", "Выносливость"},
                                                                                   {"zom", "Защита от магии"},
                                                                                   {"zot", "Защита от отравления"},
                                                                                   {"ova=1", "Опыт в атаке 1"},
                                                                                   {"armor=2", "Броня 2"},
                                                                                   {"regen=2", "Регенерация 2"}}) {
    icons[key] = label;
  }
  c["icons"] = icons;
  c["tag_colors"] = {{"Импорт", "#7540bf"},  {"Драфт", "#D93526"},   {"Силед", "#FFBF00"},  {"index-0", "#3a7bd5"},
                     {"index-1", "#2e8b57"}, {"index-2", "#b8860b"}, {"index-3", "#8b3a62"}};

  Json tts = Json::object();
  tts["path"] = "https://cards.drakvel.example/tts/";
  tts["suffix"] = {{"40", "_v2"}};
  Json ttsSets = Json::object();
  // Set 10 becomes "Set_10". Taking the ids from the plan keeps this table and the "sets" names
  // above covering the same sets.
  for (const SetPlan& plan : setPlans()) ttsSets[numberText(plan.id)] = "Set_" + numberText(plan.id);
  tts["sets"] = ttsSets;
  tts["rarity"] = {{"1", "Common"}, {"2", "Uncommon"}, {"3", "Rare"}, {"4", "UltraRare"}};
  tts["color"] = {{"1", "Mountains"}, {"2", "Forests"},   {"4", "Steppes"},
                  {"8", "Swamps"},    {"16", "Darkness"}, {"32", "Neutral"}};
  tts["creature_types"] = {{"1", "Warrior"}, {"2", "Creature"}, {"3", "Artifact"}, {"4", "Land"}, {"5", "Leader"}};
  // Shared by the deck and card templates below, so both start in the same position and rotation.
  const Json transform = {{"posX", 0},   {"posY", 1},   {"posZ", 0},   {"rotX", 0},  {"rotY", 180},
                          {"rotZ", 180}, {"scaleX", 1}, {"scaleY", 1}, {"scaleZ", 1}};
  Json root = Json::object();
  root["SaveName"] = "";
  root["Date"] = "";
  root["VersionNumber"] = "";
  root["GameMode"] = "";
  root["Note"] = "";
  root["ObjectStates"] = Json::array();
  tts["root_base"] = root;
  Json deck = Json::object();
  deck["Name"] = "DeckCustom";
  deck["Transform"] = transform;
  deck["Nickname"] = "";
  deck["Description"] = "";
  deck["Locked"] = false;
  deck["Grid"] = true;
  deck["Snap"] = true;
  deck["Hands"] = false;
  deck["SidewaysCard"] = false;
  deck["DeckIDs"] = Json::array();
  deck["CustomDeck"] = Json::object();
  deck["LuaScript"] = "";
  deck["ContainedObjects"] = Json::array();
  deck["GUID"] = "";
  tts["deck_base"] = deck;
  Json card = Json::object();
  card["Name"] = "Card";
  card["Transform"] = transform;
  card["Nickname"] = "";
  card["CardID"] = 0;
  card["CustomDeck"] = Json::object();
  card["Tags"] = Json::array();
  card["GUID"] = "";
  tts["card_base"] = card;
  // Ten columns by seven rows, which makes 70 cells to a sheet.
  tts["custom_view"] = {{"FaceURL", ""},  {"BackURL", ""},        {"NumWidth", 10},
                        {"NumHeight", 7}, {"BackIsHidden", true}, {"UniqueBack", false}};
  c["tts_options"] = tts;
  // Card ids in the form makeCards builds: "10007" is card 7 of set 10. All three must lie within
  // the counts of their sets to name an existing card.
  c["draft_banned"] = {"10007", "30015", "50111"};
  return c;
}

Json makeCards() {
  // The fixed seed repeats the same number sequence on each run.
  Random random(20241215);
  NameMaker names;
  Json cards = Json::array();
  // Counts cards across all sets without restarting, unlike number. The rare cases below are tied
  // to it, so they turn up at regular distances whatever the dice say.
  int serial = 0;
  for (const SetPlan& plan : setPlans()) {
    // Older sets write the flags as 1/0, newer ones as booleans.
    const bool numericFlags = plan.id < 30;
    for (int number = 1; number <= plan.cards; ++number, ++serial) {
      Json card = Json::object();
      // Set 21, card 5 gives "21005".
      card["id"] = numberText(plan.id * 1000 + number);
      const std::string name = names.next(random, serial);
      card["name"] = name;
      card["set_id"] = plan.id;
      card["number"] = number;
      card["cost"] = 1 + random.below(8);
      const int colorRoll = random.below(20);
      // Rolls 0 and 1 of 20 give neutral, one card in ten. The rest pick one of five bits: roll 7
      // gives 7 % 5 = 2, so 1 << 2 = 4.
      card["color"] = colorRoll < 2 ? 32 : 1 << (colorRoll % 5);
      // Set 21 has no ultra-rare cards.
      int rarity = 1 + random.below(plan.id == 21 ? 3 : 4);
      // The first card of a set is ultra-rare whatever was rolled, except in set 21. The roll
      // above is made regardless, so the override does not disturb later draws.
      if (number == 1 && plan.id != 21) rarity = 4;
      card["rarity"] = rarity;
      card["elite"] = flag(random.chance(30), numericFlags);
      card["uniq"] = flag(random.chance(15), numericFlags);
      card["horde"] = flag(random.chance(5), numericFlags);
      card["class"] = random.pick(kClasses);
      const int type = 1 + random.below(5);
      card["type"] = type;
      Json icons = Json::object();
      for (const char* key : {"ova", "ovz", "regen", "armor", "direct", "stamina", "zom", "zot"}) {
        // The key is written just for an icon the card has; an absent key stands for none. Values
        // run from 1 to 3.
        if (random.chance(12)) icons[key] = 1 + random.below(3);
      }
      card["icons"] = icons;
      // Types 3 and 4 are the artifact and the land of "creature_types"; they get no "hit".
      const bool creature = type != 3 && type != 4;
      if (creature) {
        const int weak = 1 + random.below(3);
        // Weak, medium and strong hit, never decreasing: medium is at most weak + 1 and strong at
        // least that. With weak = 2 and draws 1 and 0 the result is 2, 3, 3. Braces evaluate from
        // left to right, so the order of the draws is fixed.
        card["hit"] = {weak, weak + random.below(2), weak + 1 + random.below(3)};
        card["life"] = 2 + random.below(9);
        // About one creature in ten has no "move" key at all, so readers must cope with its
        // absence.
        if (random.chance(90)) card["move"] = 1 + random.below(3);
      } else if (random.chance(50)) {
        // Half of the artifacts and lands carry explicit zeros and the other half leave both keys
        // out, so the data holds both spellings.
        card["life"] = 0;
        card["move"] = 0;
      }

      Json alts = Json::array();
      Json promos = Json::array();
      if (random.chance(20)) {
        const int count = 1 + random.below(3);
        std::set<std::string> chosen;
        // The set swallows repeated picks, so a card may end up with fewer alternates than count.
        for (int i = 0; i < count; ++i) chosen.insert(random.pick(kAltKeys));
        // Walking the master list restores its order: picks "f", "alt", "f" give "alt", "f".
        for (const std::string& key : kAltKeys) {
          if (!chosen.contains(key)) continue;
          alts.push_back(key);
          if (std::ranges::find(kPromoKeys, key) != kPromoKeys.end()) promos.push_back(key);
        }
      }
      card["alts"] = alts;
      // "promos" is left out when empty, whereas "alts" is always written, if need be as an empty
      // array.
      if (!promos.empty()) card["promos"] = promos;
      // Serials 3, 100, 197 and so on.
      if (serial % 97 == 3) {
        card["ban"] = {{"", true}};
      } else if (serial % 101 == 4 && !alts.empty()) {
        // Marks the last alternate as banned and the base entry as not. alts.back() needs the
        // emptiness check in the condition above.
        card["ban"] = {{"", false}, {alts.back().get<std::string>(), true}};
      }
      if (random.chance(8)) {
        card["prints"] = {{"t0", "Первый тираж: тёмная рамка"}, {"t1", "Второй тираж: светлая рамка"}};
      }
      if (serial % 150 == 17) card["fmt"] = "png";
      std::string text;
      // One or two phrases; the same one may come twice.
      for (int i = 1 + random.below(2); i > 0; --i) text += (text.empty() ? "" : " ") + random.pick(kPhrases);
      card["text"] = text;
      // Stems cover the name as well as the text, joined by a space so that the last word of one
      // and the first of the other stay apart.
      card["tokens"] = tokensOf(name + " " + text);
      cards.push_back(std::move(card));
    }
  }
  return cards;
}

}  // namespace zyrk::sampledb
