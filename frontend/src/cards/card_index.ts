// The card records the page was handed, by id, and the paths of their pictures.
import { hostApi } from "../bridge/host_api";

export interface CardRecord {
  id: string;
  name: string;
  set_id: number;
  number: number | string;
  cost?: number;
  color?: number;
  rarity?: number;
  alt?: string;
  altto?: string | null;
  ban?: boolean;
  fmt?: string;
  prints?: Record<string, string>;
  alts?: string[];
  picture: string; // the picture's address, as the host worked it out
}

export interface Constants {
  alternatives?: Record<string, string>;
  user_alternatives?: string[];
  tag_colors?: Record<string, string>;
}

let index: Map<string, CardRecord> | null = null;

export function cardById(id: string): CardRecord | undefined {
  if (!index) index = new Map((hostApi().getCards() as CardRecord[]).map((card) => [card.id, card]));
  return index.get(id);
}

export function consts(): Constants {
  return hostApi().getConsts() as Constants;
}

// Alternate-art keys that change how a picture is drawn (the look classes of looks.css). Grids
// and the viewer differ: the hue turn is "ub" in grids and "b" in the viewer, and the merit band
// is drawn in grids only.
const SHARED_LOOKS: Record<string, string> = {
  f: "foil",
  fpf: "foil",
  altf: "foil",
  alt_2f: "foil",
  altfpf: "foil",
  of: "rainbow",
  ud: "dark",
  ul: "light",
};
const LOOKS: Record<"grid" | "viewer", Record<string, string>> = {
  grid: { ...SHARED_LOOKS, ub: "hue", un: "merit" },
  viewer: { ...SHARED_LOOKS, b: "hue" },
};

export function lookOf(card: CardRecord, place: "grid" | "viewer" = "grid"): string {
  return LOOKS[place][card.alt ?? ""] ?? "";
}

// Looks with layers over the picture: they need a frame around the image.
export function isFramed(look: string): boolean {
  return look === "foil" || look === "rainbow" || look === "merit";
}
