/*
 * Paints deck images from the sample database and reads them back, through the card pictures and
 * through the QR code. One shared Sample supplies the records, pictures and reference hashes;
 * render paints a deck from them and recognise matches an image against a hash table. Decks are
 * compared as sorted lists of card ids, one entry per copy, where an id is setId * 1000 + number.
 * Fixed seeds keep the random decks the same from run to run, and a stored set of altered pictures
 * measures recognition beyond exact renders.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "cards/card_record.h"
#include "deck_image_painter.h"
#include "deck_shot.h"
#include "decks/recognition.h"
#include "reference_hashes.h"

using namespace zyrk;
using core::CodeGroup;

namespace {

// The sample database's base prints, their pictures (read when first drawn) and the reference
// hash table the build made for them.
struct Sample {
  std::vector<core::CardRecord> cards;
  // Must be in ascending order of cardId, since hasPicture does a binary search in it.
  std::vector<core::ReferenceHash> table;
  std::vector<int> setKeys;
  std::map<int, QString> paths;            // card id → picture file
  // Mutable so that the const picture() can fill it on demand; there is no lock around it.
  mutable std::map<int, QImage> pictures;  // card id → picture

  // A file or record that cannot be read ends the constructor early and leaves the table empty,
  // without an error of its own. The size check at the start of RenderedDecksAreRecognisedBack
  // makes that visible.
  Sample() {
    QFile data(ZYRK_RESOURCES "/data.json"), consts(ZYRK_RESOURCES "/const.json");
    if (!data.open(QIODevice::ReadOnly) || !consts.open(QIODevice::ReadOnly)) return;
    auto records = core::expandAlts(core::Json::parse(data.readAll().toStdString()));
    auto constants = core::CardConstants::fromJson(core::Json::parse(consts.readAll().toStdString()));
    if (!records || !constants) return;
    setKeys = constants->setIds();
    // The list is a copy, because the loop below moves the base prints out of the records while
    // referenceHashes needs all of them.
    const core::CardList list{std::vector<core::CardRecord>(*records)};
    for (core::CardRecord& record : *records) {
      if (!record.isBase()) continue;
      // The path has to be worked out before the record is moved away.
      paths[record.setId * 1000 + record.number] =
          QString(ZYRK_RESOURCES "/") + QString::fromStdString(core::picturePath(record, *constants));
      cards.push_back(std::move(record));
    }
    table = services::referenceHashes(ZYRK_RESOURCES, QDir::temp().filePath("zyrk-test-picture-hashes.json"), list,
                                      *constants);
  }
  bool hasPicture(int id) const { return std::ranges::binary_search(table, id, {}, &core::ReferenceHash::cardId); }
  // The id must belong to a base print: for others paths.at throws. The returned reference stays
  // valid as more pictures are loaded, since inserting into a std::map does not move its elements.
  const QImage& picture(int id) const {
    auto it = pictures.find(id);
    if (it == pictures.end()) it = pictures.emplace(id, QImage(paths.at(id))).first;
    return it->second;
  }
};

const Sample& sample() {
  // Built on first use and shared by all tests, so the database is loaded once.
  static const Sample s;
  return s;
}

// The deck image of groups as the program paints it.
QImage render(const std::vector<CodeGroup>& main, const std::vector<CodeGroup>& side, int scale) {
  // One picture per group and in the groups' order, whatever the count, to match the layout made
  // from the same groups.
  const auto pictures = [](const std::vector<CodeGroup>& groups) {
    std::vector<QImage> out;
    for (const CodeGroup& g : groups) out.push_back(sample().picture(g.setId * 1000 + g.number));
    return out;
  };
  const auto layout = core::layoutDeckImage(main, side, scale, 496.0 / 700.0, sample().setKeys);
  return services::paintDeckImage(layout, "Проверка", pictures(main), pictures(side));
}

std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::ranges::sort(ids);
  return ids;
}

// Writes out each group as single copies: {3, 10, 1} becomes "10001" three times.
std::vector<std::string> expand(const std::vector<CodeGroup>& groups) {
  std::vector<std::string> ids;
  for (const CodeGroup& g : groups)
    ids.insert(ids.end(), static_cast<std::size_t>(g.count), std::to_string(g.setId * 1000 + g.number));
  std::ranges::sort(ids);
  return ids;
}

std::optional<core::RecognizedDeck> recognise(const QImage& image, const std::vector<core::ReferenceHash>& table,
                                              std::vector<std::string>* log = nullptr) {
  // The recogniser gets raw bytes, so the format is fixed to four bytes per pixel in the order R,
  // G, B, A, and the line length is passed along. The converted image must live until the call
  // returns, as only a pointer to its bytes is handed over.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  return core::recognizeDeckShot({rgba.constBits(), rgba.width(), rgba.height(), static_cast<int>(rgba.bytesPerLine())},
                                 table, log);
}

}  // namespace

TEST(DeckImage, LayoutColumnsStacksScaleAndQr) {
  const auto groups = [](int n, int count = 1) {
    std::vector<CodeGroup> out;
    for (int i = 1; i <= n; ++i) out.push_back({count, 10, i});
    return out;
  };
  const std::vector<int> sets = {10, 20, 30, 40};
  const struct {
    int main, side, columns;
  } cases[] = {{12, 0, 4}, {10, 3, 5}, {20, 0, 5}, {21, 0, 6}, {30, 0, 6}, {25, 6, 7}};
  for (const auto& c : cases)
    EXPECT_EQ(core::layoutDeckImage(groups(c.main), groups(c.side), 1, 0.716, sets).columns, c.columns) << c.main;

  // A card is 200 wide and 700 * 200 / 496 = 282 tall in whole numbers, which makes the expected
  // height 590.
  const auto three = core::layoutDeckImage({{3, 10, 1}}, {}, 1, 496.0 / 700.0, sets);
  // One row of one stack: the row is card height + 0.3 × card width tall.
  EXPECT_EQ(three.height, 24 + 52 + 700 * 200 / 496 + 60 + (108 + 26) + 26 + 12);
  const auto doubled = core::layoutDeckImage({{3, 10, 1}}, {}, 2, 496.0 / 700.0, sets);
  EXPECT_EQ(doubled.qrWidth, 216);
  EXPECT_EQ(doubled.width, 2 * three.width);
  // The width doubles exactly, but the card height is rounded after scaling: 400 wide gives 564.5,
  // against 2 * 282 = 564, hence the tolerance.
  EXPECT_NEAR(doubled.height, 2 * three.height, 2);
  ASSERT_TRUE(three.qr);
  EXPECT_EQ(three.qr->modules, 41);

  const auto sideOnly = core::layoutDeckImage({}, {{2, 10, 5}}, 1, 0.716, sets);
  EXPECT_TRUE(sideOnly.sideLabelCentreY.has_value());
  EXPECT_TRUE(sideOnly.qr.has_value());
  // 40 groups make a code of 121 characters: no QR symbol and no room for it.
  const auto many = core::layoutDeckImage(groups(40), {}, 1, 0.716, sets);
  EXPECT_FALSE(many.qr);
  const int cardHeight = 279;                                           // 200 / 0.716
  EXPECT_EQ(many.height, 24 + 52 + 6 * cardHeight + 5 * 26 + 26 + 12);  // 6 rows of 7, nothing for a QR
  // With 35 groups the code still fits a symbol, so the limit lies between 35 and 40 groups.
  EXPECT_TRUE(core::layoutDeckImage(groups(35), {}, 1, 0.716, sets).qr);
}

TEST(DeckImage, RenderedDecksAreRecognisedBack) {
  ASSERT_GT(sample().table.size(), 1000u);
  std::mt19937 random(20261215);
  for (int deck = 0; deck < 22; ++deck) {
    std::vector<core::CardRecord> pool;
    // Only cards with a reference hash are drawn, since the others could not be recognised.
    for (const core::CardRecord& card : sample().cards)
      if (sample().hasPicture(card.setId * 1000 + card.number)) pool.push_back(card);
    std::ranges::shuffle(pool, random);
    std::vector<CodeGroup> main, side;
    const bool sideOnly = deck == 0;  // read back through its QR code, below
    int left = sideOnly ? 0 : 30;
    // Runs on from the main groups into the side, so no card appears in two groups of a deck.
    std::size_t next = 0;
    while (left > 0) {
      // One to six copies, cut to what is left, so a main deck always ends at exactly 30 cards.
      const int count = std::min(left, 1 + static_cast<int>(random() % 6));
      main.push_back({count, pool[next].setId, pool[next].number});
      ++next;
      left -= count;
    }
    // Every third deck has a side, of 1 + deck % 5 groups: deck 3 gets 4, deck 9 gets 5.
    if (deck % 3 == 0) {
      for (int i = 0; i < 1 + deck % 5; ++i, ++next)
        side.push_back({1 + static_cast<int>(random() % 3), pool[next].setId, pool[next].number});
    }
    const int scale = deck % 4 == 3 ? 2 : 1;
    const QImage image = render(main, side, scale);
    if (deck == 1) image.save(QString(ZYRK_BUILD "/e2e-screenshots/deck-image.png"));
    // Every picture reads back through its QR code too, with the card pictures painted over.
    QImage covered = image.copy();
    {
      QPainter painter(&covered);
      // The QR block is measured from the bottom edge, with the same 108 + 26 + 26 + 12 = 172
      // pixels the layout test expects. The fill stops 30 pixels above it, and the enclosing block
      // ends the painter before the image is read.
      const int qrTop = image.height() - (108 + 26 + 26 + 12) * scale;
      painter.fillRect(0, 0, image.width(), qrTop - 30 * scale, QColor("#555a66"));
    }
    const auto qr = services::readDeckShotQr(covered, sample().setKeys);
    ASSERT_TRUE(qr) << "deck " << deck;
    EXPECT_EQ(sorted(qr->main), expand(main)) << "deck " << deck;
    EXPECT_EQ(sorted(qr->side), expand(side)) << "deck " << deck;
    // Read as the program reads a picture file: a side-only deck comes back whole too.
    const auto read = services::readDeckPicture(image, sample().table, sample().setKeys);
    ASSERT_TRUE(read) << "deck " << deck;
    EXPECT_EQ(sorted(read->main), expand(main)) << "deck " << deck;
    EXPECT_EQ(sorted(read->side), expand(side)) << "deck " << deck;
    if (sideOnly) continue;  // no card above its "Сайд" label: the picture alone cannot tell it is a side

    std::vector<std::string> log;
    // This call is given no set keys and works from the card pictures and the hash table.
    const auto found = recognise(image, sample().table, &log);
    std::string lines;
    for (const std::string& line : log) lines += line + "\n";
    ASSERT_TRUE(found) << "deck " << deck << "\n" << lines;
    EXPECT_EQ(sorted(found->main), expand(main)) << "deck " << deck << "\n" << lines;
    EXPECT_EQ(sorted(found->side), expand(side)) << "deck " << deck << "\n" << lines;
  }
}

TEST(DeckImage, SmallPicturesAndTooManyUnknownCardsGiveNoDeck) {
  const QImage narrow(199, 800, QImage::Format_RGBA8888);
  EXPECT_FALSE(recognise(narrow, sample().table));
  std::vector<CodeGroup> main;
  for (std::size_t i = 0; i < 10; ++i) main.push_back({1, sample().cards[i].setId, sample().cards[i].number});
  const QImage image = render(main, {}, 1);
  // A table that knows only 6 of the 10 cards: 4 misses are more than 30 %.
  std::vector<core::ReferenceHash> partial;
  // Filtering keeps the table in its order.
  for (const auto& entry : sample().table) {
    const bool known = std::ranges::any_of(
        main.begin(), main.begin() + 6, [&](const CodeGroup& g) { return g.setId * 1000 + g.number == entry.cardId; });
    if (known) partial.push_back(entry);
  }
  EXPECT_FALSE(recognise(image, partial));
  // The same image succeeds with the full table, so the failure above comes from the missing
  // hashes and not from the picture.
  EXPECT_TRUE(recognise(image, sample().table));
}

namespace {

// Deck pictures that are not the program's exact renders: smaller, lossy, shifted, lighter.
struct HeldOut {
  // Becomes part of the file name, as in deck0-jpeg-60.jpg.
  const char* name;
  std::function<QImage(const QImage&)> change;
};

const HeldOut kHeldOut[] = {
    {"rescaled-70",
     [](const QImage& i) {
       return i.scaled(i.width() * 7 / 10, i.height() * 7 / 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
     }},
    {"jpeg-60",
     [](const QImage& i) {
       QByteArray bytes;
       QBuffer buffer(&bytes);
       buffer.open(QIODevice::WriteOnly);
       // Goes through memory at quality 60, so the result carries real compression artefacts.
       i.save(&buffer, "JPEG", 60);
       return QImage::fromData(bytes);
     }},
    {"shift-2",
     [](const QImage& i) {
       QImage shifted(i.size(), i.format());
       // The fill shows as a two-pixel strip at the left and top. The size is unchanged, so two
       // pixels at the right and bottom are cut off.
       shifted.fill(QColor("#2a3140"));
       // The temporary painter is destroyed at the end of this statement, so drawing is finished
       // before the image is returned.
       QPainter(&shifted).drawImage(2, 2, i);
       return shifted;
     }},
    {"lighter",
     [](const QImage& i) {
       // This format makes each pixel one opaque QRgb, so it can be compared with qRgb directly.
       // Only exact matches of the colour change; blended edge pixels keep their old shade.
       QImage lighter = i.convertToFormat(QImage::Format_RGB32);
       for (int y = 0; y < lighter.height(); ++y) {
         auto* line = reinterpret_cast<QRgb*>(lighter.scanLine(y));
         for (int x = 0; x < lighter.width(); ++x)
           if (line[x] == qRgb(0x2a, 0x31, 0x40)) line[x] = qRgb(0x3a, 0x42, 0x55);
       }
       return lighter;
     }},
};

}  // namespace

// The held-out pictures live in tests/fixtures/deck-shots with the decks they show; setting
// ZYRK_WRITE_DECK_SHOTS writes them anew from the sample database (needed when its pictures change).
TEST(DeckImage, HeldOutPicturesAreRecognised) {
  const QString folder = ZYRK_FIXTURES "/deck-shots";
  if (qEnvironmentVariableIsSet("ZYRK_WRITE_DECK_SHOTS")) {
    QDir().mkpath(folder);
    std::mt19937 random(7);
    core::Json decks = core::Json::array();
    for (int deck = 0; deck < 2; ++deck) {
      std::vector<CodeGroup> main, side;
      for (int i = 0; i < 10; ++i) {
        const auto& card = sample().cards[random() % sample().cards.size()];
        // A draw without a picture is skipped and not repeated, so a deck may have fewer than ten
        // groups. The first eight draws go to the main deck, the last two to the side.
        if (!sample().hasPicture(card.setId * 1000 + card.number)) continue;
        (i < 8 ? main : side).push_back({1 + static_cast<int>(random() % (i < 8 ? 4 : 2)), card.setId, card.number});
      }
      const QImage image = render(main, side, 1);
      for (const HeldOut& variant : kHeldOut) {
        const QString name = QString("deck%1-%2.jpg").arg(deck).arg(variant.name);
        // Every variant is stored as JPEG, so even the shifted and lighter ones are slightly lossy
        // when read.
        variant.change(image).save(folder + "/" + name, "JPEG", 80);
        decks.push_back({{"file", name.toStdString()}, {"main", expand(main)}, {"side", expand(side)}});
      }
    }
    // This handle goes out of scope at the end of the block, which flushes the list before it is
    // opened again for reading.
    QFile list(folder + "/decks.json");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QByteArray::fromStdString(decks.dump(1)));
  }
  QFile list(folder + "/decks.json");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const core::Json decks = core::Json::parse(list.readAll().toStdString());
  int exact = 0;
  for (const core::Json& deck : decks) {
    const auto found = recognise(QImage(folder + "/" + QString::fromStdString(deck["file"])), sample().table);
    // The stored lists were sorted by expand, so the found ids must be sorted too; a deck counts
    // only if main and side both match card for card.
    const bool same = found && sorted(found->main) == deck["main"].get<std::vector<std::string>>() &&
                      sorted(found->side) == deck["side"].get<std::vector<std::string>>();
    exact += same ? 1 : 0;
    std::printf("held-out %s: %s\n", deck["file"].get<std::string>().c_str(), same ? "exact" : "not exact");
  }
  std::printf("held-out pictures recognised exactly: %d of %zu\n", exact, decks.size());
  // The figure of the last look at these pictures; it may rise, it must not fall.
  constexpr int kRecognisedBefore = 8;
  // Writing the set produces 2 decks in 4 variants, 8 pictures, so with such a set every one of
  // them has to be exact.
  EXPECT_GE(exact, kRecognisedBefore);
}
