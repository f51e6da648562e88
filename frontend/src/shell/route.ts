// The router's state from an address: hash routing, as the program always serves the page from
// its own origin.
export interface Route {
  path: string;
  query: Record<string, string>;
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function trimSlash(path: string): string {
  return path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
}

function parseQuery(text: string): Record<string, string> {
  const query: Record<string, string> = {};
  if (text === "") return query;
  for (const part of text.split("&")) {
    const at = part.indexOf("=");
    if (at < 0) query[part] = "";
    else query[part.slice(0, at)] = decode(part.slice(at + 1));
  }
  return query;
}

// "#/app/decks/?a=1" → { path: "/app/decks", query: { a: "1" } }.
export function parseHash(hash: string): Route {
  let fragment = hash.startsWith("#") ? hash.slice(1) : hash;
  if (fragment === "") fragment = "/";
  if (!fragment.startsWith("/")) fragment = "/" + fragment;
  const at = fragment.indexOf("?");
  const rawPath = at < 0 ? fragment : fragment.slice(0, at);
  const path = trimSlash(rawPath.replace(/[#?]/g, "")) || "/";
  return { path, query: at < 0 ? {} : parseQuery(fragment.slice(at + 1)) };
}

export const routes = {
  "/": "Коллекция",
  "/app/decks": "Колоды",
  "/app/deckbuilder": "Колода",
  "/app/deal": "Раздача",
  "/app/draft": "Лимитед",
} as const;

export type RoutePath = keyof typeof routes;

export function titleOf(path: string): string {
  return (routes as Record<string, string>)[path] ?? "";
}
