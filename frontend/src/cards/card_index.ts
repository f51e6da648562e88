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
