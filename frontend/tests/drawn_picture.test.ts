import { beforeEach, expect, test, vi } from "vitest";

// The host's bytes and the decoder are stood in for: what is tested is when a picture is read,
// drawn, kept and let go.
const read = vi.fn(async (url: string) => new TextEncoder().encode(url).buffer);
vi.mock("../src/bridge/channel", () => ({ getBytes: (url: string) => read(url) }));
type Bitmap = { width: number; height: number; close: ReturnType<typeof vi.fn> };
const decoded: Bitmap[] = [];
vi.stubGlobal("Blob", class {});
vi.stubGlobal("createImageBitmap", async (_blob: unknown, options: { resizeWidth?: number }) => {
  const bitmap = { width: options.resizeWidth ?? 496, height: 280, close: vi.fn() };
  decoded.push(bitmap);
  return bitmap;
});
vi.stubGlobal("requestAnimationFrame", (fn: () => void) => setTimeout(fn, 1));
vi.stubGlobal("cancelAnimationFrame", (id: ReturnType<typeof setTimeout>) => clearTimeout(id));

const { drawnPicture } = await import("../src/cards/drawn_picture");

interface FakeCanvas {
  width: number;
  height: number;
  dataset: Record<string, string>;
  drawn: unknown[];
  getContext: () => { drawImage: (bitmap: unknown) => void };
}
function canvas(): FakeCanvas {
  const fake: FakeCanvas = {
    width: 300,
    height: 150,
    dataset: {},
    drawn: [],
    getContext: () => ({ drawImage: (bitmap) => fake.drawn.push(bitmap) }),
  };
  return fake;
}
const settle = () => new Promise((r) => setTimeout(r, 20));
const draw = (target: FakeCanvas, src: string, onerror = () => {}) =>
  drawnPicture(target as unknown as HTMLCanvasElement, { src, width: 204, onerror });

beforeEach(() => {
  read.mockClear();
  decoded.length = 0;
});

test("a picture is read after the tile's first frame; drawn again it shows at once, unread", async () => {
  const first = canvas();
  draw(first, "/assets/cards/10/1.jpg?w=240");
  expect(read).not.toHaveBeenCalled();
  expect("drawn" in first.dataset).toBe(false);
  await settle();
  expect(read).toHaveBeenCalledTimes(1);
  expect("drawn" in first.dataset).toBe(true);
  expect(first.width).toBe(204);

  const again = canvas();
  draw(again, "/assets/cards/10/1.jpg?w=240");
  expect("drawn" in again.dataset).toBe(true);
  expect(again.drawn).toEqual([decoded[0]]);
  expect(read).toHaveBeenCalledTimes(1);
});

test("the kept pictures are the newest 150: the oldest is closed and read again when wanted", async () => {
  for (let i = 0; i < 151; i++) draw(canvas(), `/assets/cards/20/${i}.jpg?w=240`);
  await settle();
  expect(decoded).toHaveLength(151);
  expect(decoded[0].close).toHaveBeenCalled();
  expect(decoded[1].close).not.toHaveBeenCalled();
  const back = canvas();
  draw(back, "/assets/cards/20/0.jpg?w=240");
  expect("drawn" in back.dataset).toBe(false);
  await settle();
  expect(read).toHaveBeenCalledTimes(152);
});

test("a tile taken down before its picture came lets go of its pixels and reads nothing", async () => {
  const gone = canvas();
  draw(gone, "/assets/cards/30/1.jpg?w=240").destroy();
  await settle();
  expect(read).not.toHaveBeenCalled();
  expect(gone.width).toBe(0);

  const failed = vi.fn();
  read.mockRejectedValueOnce(new Error("нет картинки"));
  draw(canvas(), "/assets/cards/30/2.jpg?w=240", failed);
  await settle();
  expect(failed).toHaveBeenCalledTimes(1);
});
