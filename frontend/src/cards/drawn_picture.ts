// A grid picture drawn into a canvas rather than shown by an image. The browser engine keeps the
// decoded copy of every image the page has shown until memory runs short, so a long grid that had
// been scrolled through held hundreds of megabytes of pictures no longer in view; a canvas's
// pixels go with its tile. The picture is fetched, decoded off the page's thread at the drawn
// width and drawn into the canvas; `data-drawn` is set once it shows, and `onerror` is called
// when the picture cannot be had.
import { getBytes } from "../bridge/channel";

export interface DrawnPicture {
  src: string;
  onerror: () => void;
}

export function drawnPicture(canvas: HTMLCanvasElement, picture: DrawnPicture) {
  let context: CanvasRenderingContext2D | null = null;
  let current: AbortController | null = null;

  async function draw({ src, onerror }: DrawnPicture) {
    current?.abort();
    const asked = (current = new AbortController());
    canvas.dataset.src = src;
    try {
      const blob = new Blob([await getBytes(src, asked.signal)]);
      // Decoded at the width it is drawn at: no larger copy is kept, and none is scaled again.
      const width = Math.round(canvas.clientWidth * devicePixelRatio);
      const bitmap = await createImageBitmap(blob, width > 0 ? { resizeWidth: width, resizeQuality: "medium" } : {});
      if (asked.signal.aborted) return bitmap.close();
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      context ??= canvas.getContext("2d");
      context?.drawImage(bitmap, 0, 0);
      bitmap.close();
      canvas.dataset.drawn = "";
    } catch {
      if (!asked.signal.aborted) onerror();
    }
  }

  void draw(picture);
  return {
    update(next: DrawnPicture) {
      if (next.src !== picture.src) void draw(next);
      picture = next;
    },
    // The pixels are let go at once, not when the canvas is collected.
    destroy() {
      current?.abort();
      canvas.width = canvas.height = 0;
    },
  };
}
