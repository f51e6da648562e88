// Text on a coloured background (a deck tag on its colour): black or white, whichever stands out
// more by the contrast ratio of relative luminances, so that light colours get dark text.

const DARK = "#000";
const LIGHT = "#fff";

// The red, green and blue channels (0 to 255) of "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// "rgb(…)" or "rgba(…)"; null for anything else.
export function parseColour(text: string): [number, number, number] | null {
  const value = text.trim().toLowerCase();
  const hex = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/.exec(value);
  if (hex) {
    const digits = hex[1];
    const short = digits.length <= 4;
    const channel = (i: number) =>
      short ? parseInt(digits[i] + digits[i], 16) : parseInt(digits.slice(2 * i, 2 * i + 2), 16);
    return [channel(0), channel(1), channel(2)];
  }
  const rgb = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/.exec(value);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])].map((c) => Math.min(255, c)) as [number, number, number];
  return null;
}

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
export function luminance([r, g, b]: [number, number, number]): number {
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrastRatio(a: number, b: number): number {
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

// A colour that cannot be read keeps the white text the tags always had.
export function readableTextOn(background: string): string {
  const rgb = parseColour(background);
  if (!rgb) return LIGHT;
  const l = luminance(rgb);
  return contrastRatio(l, 0) > contrastRatio(l, 1) ? DARK : LIGHT;
}
