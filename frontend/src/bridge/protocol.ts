// Every host method and event the page uses, with its arguments and result. The host's
// dispatch table registers exactly these methods.

export interface Bootstrap {
  version: string;
  userDataDir: string;
  storesDir: string;
  initialDeepLink: string;
  dev: boolean;
}

export interface CardsSummary {
  records: number;
  sets: number;
}

export interface HostMethods {
  "Config.GetBootstrap": { args: []; result: Bootstrap };
  "Config.GetCardData": { args: []; result: string };
  "Config.GetCardConst": { args: []; result: string };
  "Cards.Load": { args: []; result: CardsSummary };
}

export type HostMethod = keyof HostMethods;

export interface HostEvents {
  deeplink: string;
}

export const hostMethodNames: HostMethod[] = [
  "Config.GetBootstrap",
  "Config.GetCardData",
  "Config.GetCardConst",
  "Cards.Load",
];

// Large lists travel over the app:// scheme, not the channel.
export const dataUrls = {
  cards: "/data/cards.json",
  consts: "/data/consts.json",
} as const;
