// A grid picture drawn into a canvas rather than shown by an image. The browser engine keeps the
// decoded copy of every image the page has shown until memory runs short, so a long grid that had
// been scrolled through held hundreds of megabytes of pictures no longer in view; a canvas's
// pixels go with its tile. The picture is read, decoded off the page's thread at the drawn width
// and drawn; `data-drawn` is set once it shows, and `onerror` is called when the picture cannot
// be had. The pictures decoded last are kept (a few screenfuls), so that a grid built again, after
// a search say, shows them in its first frame.
import { getBytes } from "../bridge/channel";

export interface DrawnPicture {
  src: string;
  // The width to decode at, in device pixels (0: the picture's own).
  width: number;
  onerror: () => void;
}

const KEPT = 150;
const kept = new Map<string, ImageBitmap>();

function keep(key: string, bitmap: ImageBitmap) {
  kept.delete(key);
  kept.set(key, bitmap);
  for (const [oldest, old] of kept) {
    if (kept.size <= KEPT) break;
    kept.delete(oldest);
    old.close();
  }
}

function keptBitmap(key: string): ImageBitmap | undefined {
  const bitmap = kept.get(key);
  if (bitmap) keep(key, bitmap); // now the newest
  return bitmap;
}

export function drawnPicture(canvas: HTMLCanvasElement, picture: DrawnPicture) {
  let current: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frame: number | null = null;

  function show(bitmap: ImageBitmap) {
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0);
    canvas.dataset.drawn = "";
  }

  async function load({ src, width, onerror }: DrawnPicture, key: string, asked: AbortController) {
    try {
      const blob = new Blob([await getBytes(src, asked.signal)]);
      const bitmap = await createImageBitmap(blob, width > 0 ? { resizeWidth: width, resizeQuality: "medium" } : {});
      if (asked.signal.aborted) return bitmap.close();
      keep(key, bitmap);
      show(bitmap);
    } catch {
      if (!asked.signal.aborted) onerror();
    }
  }

  // Whatever was asked for before is dropped: the frame and timer waited for, and the reading.
  function cancel() {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = timer = null;
    current?.abort();
    current = null;
  }

  function draw(next: DrawnPicture) {
    cancel();
    canvas.dataset.src = next.src;
    delete canvas.dataset.drawn;
    const key = `${next.src} ${next.width}`;
    const bitmap = keptBitmap(key);
    if (bitmap) return show(bitmap);
    // Otherwise the tile is painted first and its picture asked for after that frame.
    const asked = (current = new AbortController());
    frame = requestAnimationFrame(() => {
      frame = null;
      timer = setTimeout(() => {
        timer = null;
        void load(next, key, asked);
      });
    });
  }

  draw(picture);
  return {
    update(next: DrawnPicture) {
      if (next.src !== picture.src || next.width !== picture.width) draw(next);
      picture = next;
    },
    // The pixels are let go at once, not when the canvas is collected.
    destroy() {
      cancel();
      canvas.width = canvas.height = 0;
    },
  };
}
