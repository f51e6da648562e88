#include "shell/import_route.h"

#include <map>

namespace zyrk::core::import_route {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The last part of an address's path.
std::string lastPathPart(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.rfind('/');
  return percentDecoded(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Route download(std::string url, std::string name) {
  if (!endsWith(url, ".txt")) url += ".txt";
  if (name.empty()) name = lastPathPart(url);
  return {.kind = Route::Kind::Download, .url = std::move(url), .name = std::move(name)};
}

}  // namespace

FileKind fileKind(std::string_view name) {
  if (endsWith(name, ".vlkl")) return FileKind::Limited;
  if (endsWith(name, ".vlkc")) return FileKind::Collection;
  for (const char* end : {".vlkd", ".txt", ".html", ".json"}) {
    if (endsWith(name, end)) return FileKind::Deck;
  }
  for (const char* end : {".jpg", ".jpeg", ".png"}) {
    if (endsWith(name, end)) return FileKind::Picture;
  }
  return FileKind::Ignored;
}

FileKind fileKind(std::string_view name, std::string_view text) {
  const FileKind kind = fileKind(name);
  if (kind != FileKind::Deck || !endsWith(name, ".vlkd")) return kind;
  const auto start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && text[start] == '{' ? FileKind::DraftLog : kind;
}

std::string nameBeforeDot(std::string_view name) {
  return std::string(name.substr(0, name.find('.')));
}

Route pasteRoute(std::string_view text, std::string_view deckSite) {
  if (!deckSite.empty() && text.starts_with(deckSite)) return download(std::string(text), "");
  if (text.starts_with("#") || text.starts_with("--"))
    return {.kind = Route::Kind::Import, .name = "", .text = std::string(text)};
  return {};
}

Route linkRoute(std::string_view link, std::string_view deckSite) {
  const auto scheme = link.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = link.substr(scheme + 3);
  const auto hostEnd = rest.find_first_of("/?#");
  if (rest.substr(0, hostEnd) != "deck") return {};
  std::map<std::string, std::string> query;
  const auto mark = rest.find('?');
  if (mark != std::string_view::npos) {
    std::string_view params = rest.substr(mark + 1);
    params = params.substr(0, params.find('#'));
    while (!params.empty()) {
      const auto amp = params.find('&');
      const std::string_view pair = params.substr(0, amp);
      const auto eq = pair.find('=');
      query.emplace(percentDecoded(pair.substr(0, eq)),
                    eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1)));
      params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    }
  }
  const auto url = query.find("url");
  if (url != query.end() && !deckSite.empty() && url->second.starts_with(deckSite)) {
    const auto name = query.find("name");
    return download(url->second, name != query.end() ? name->second : "");
  }
  const auto name = query.find("name"), content = query.find("content");
  if (name == query.end() || content == query.end()) return {};
  std::string text = content->second;
  for (char& c : text) {
    if (c == ':') c = '\n';
  }
  return {.kind = Route::Kind::Import, .name = name->second, .text = std::move(text)};
}

}  // namespace zyrk::core::import_route
