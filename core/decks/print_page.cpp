/*
 * Builds a printable HTML deck-list page as one string, with its styles inline. printPage writes
 * the player's details first, then one table per deck or a main and side pair, depending on the
 * form type. Rows come from groupCards through cardRows, and deckTable wraps them with a caption
 * and a total. Form texts and card names are escaped on the way in.
 */
#include "decks/print_page.h"

#include "decks/grouping.h"

namespace zyrk::core {

namespace {

// The exact colour adjustment asks the browser to print the black header cells as they are. Equal
// flex bases give the tables inside .decks equal shares of the width.
constexpr std::string_view kStyle =
    "@page{margin:0}"
    "body{font-family:Arial,sans-serif;font-size:80%;-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "table{font-size:90%;width:100%;border-collapse:collapse;margin-bottom:20px}"
    "td,th{border:1px solid #000;padding:4px;text-align:left}"
    "th{background:#000;color:#fff;font-weight:normal;font-size:90%}"
    "h1{margin-bottom:.4em}"
    ".header{text-align:center;margin-bottom:20px}"
    ".decks{display:flex;gap:1%;align-items:flex-start}"
    ".decks>table{flex:1 1 0}";

// Inserts the text as it is, so callers escape what comes from data; the "&nbsp;" in the signature
// label relies on this.
std::string cell(std::string_view text, std::string_view attributes = {}) {
  std::string out = "<td";
  if (!attributes.empty()) (out += ' ') += attributes;
  return out + ">" + std::string(text) + "</td>";
}

// A deck table: caption, rows of "count name" by card in the cost order, footer.
std::string deckTable(std::string_view caption, std::string_view firstWidth, std::string_view body,
                      std::string_view footer) {
  std::string out = "<table><thead><tr><th style=\"width:" + std::string(firstWidth) + "\"></th><th>" +
                    escapeHtml(caption) + "</th></tr><tr><th>Кол-во</th><th>Название карты</th></tr></thead><tbody>";
  // The body is already markup and must not be escaped again, unlike the caption and footer.
  out += body;
  out += "</tbody><tfoot><tr>" + cell(escapeHtml(footer), "colspan=\"2\"") + "</tr></tfoot></table>";
  return out;
}

std::string cardRows(const std::vector<std::string>& ids, const CardList& cards) {
  std::string rows;
  for (const CardGroup& group : groupCards(ids, cards, "cost")) {
    // An id without a record has no name to print. It gets no row, but the footer totals use the
    // list's size and still count it.
    if (!group.card) continue;
    rows += "<tr>" + cell(escapeHtml(std::to_string(group.count))) + cell(escapeHtml(group.card->name)) + "</tr>";
  }
  return rows;
}

}  // namespace

std::string printPage(const PrintForm& form, const std::vector<std::optional<PrintedDeck>>& choices,
                      const CardList& cards) {
  // Any type other than "2" or "3" gives the page with several decks.
  const bool several = form.type != "2" && form.type != "3";
  const std::string documentTitle = (several ? "Распечатать список колод " : "Распечатать колоду ") + form.title;
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml(documentTitle) +
                     "</title><style>" + std::string(kStyle) + "</style></head><body>";

  // The signature cell spans both rows, so the second row holds four cells against five in the
  // first.
  html += "<div class=\"header\"><h1>" + escapeHtml(form.title) + "</h1><table><tr>" +
          cell("Фамилия:", "style=\"width:10%\"") + cell(escapeHtml(form.surname), "style=\"width:20%\"") +
          cell("Город:", "style=\"width:10%\"") + cell(escapeHtml(form.city), "style=\"width:20%\"") +
          cell("Подпись&nbsp;игрока:", "style=\"width:20%;vertical-align:top\" rowspan=\"2\"") + "</tr><tr>" +
          cell("Имя:") + cell(escapeHtml(form.name)) + cell("Дата:") + cell(escapeHtml(form.date)) +
          "</tr></table></div><div class=\"decks\">";

  if (several) {
    int printed = 0;
    for (const auto& choice : choices) {
      if (!choice) continue;
      // The number counts printed decks, not positions: with the second of three choices empty,
      // the tables are № 1 and № 2.
      html += deckTable("Колода № " + std::to_string(++printed), "10%", cardRows(choice->main, cards),
                        "Всего карт в колоде: " + std::to_string(choice->main.size()));
    }
  } else {
    // Stands in for a missing first choice, so the tables still print with a total of 0. It must
    // outlive the reference below.
    const PrintedDeck empty;
    const PrintedDeck& deck = !choices.empty() && choices.front() ? *choices.front() : empty;
    html += deckTable("Колода", "15%", cardRows(deck.main, cards),
                      "Всего карт в колоде: " + std::to_string(deck.main.size()));
    if (form.type == "2") {
      html += deckTable("Сайд", "15%", cardRows(deck.side, cards),
                        "Всего карт в сайде: " + std::to_string(deck.side.size()));
    } else {
      // Neither the side's cards nor their number reach the page, so the HTML source does not
      // reveal them either.
      html += deckTable("Сайд", "15%", "<tr>" + cell("[Скрыто]", "colspan=\"2\"") + "</tr>",
                        "Всего карт в сайде: [Скрыто]");
    }
  }
  return html + "</div></body></html>";
}

}  // namespace zyrk::core
