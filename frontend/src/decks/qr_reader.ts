// The QR reader of the scanner's camera frames: the zxing-cpp reader built for WebAssembly,
// loaded from the page's own files. Reading in the page spares handing a megabyte a frame to
// the host; only the text found travels.
import { prepareZXingModule, readBarcodes } from "zxing-wasm/reader";
import wasmUrl from "zxing-wasm/reader/zxing_reader.wasm?url";
import { getBytes } from "../bridge/channel";

// The module is read once, on the first frame (again after a failed load); app:// is out of
// fetch()'s reach, so its bytes come by XMLHttpRequest.
let ready: Promise<unknown> | null = null;
const load = () =>
  (ready ??= getBytes(wasmUrl)
    .then((wasmBinary) => prepareZXingModule({ overrides: { wasmBinary }, fireImmediately: true }))
    .catch((error: unknown) => {
      ready = null;
      throw error;
    }));

// The largest square handed to the reader; larger ones are scaled down to it.
export const MAX_SQUARE = 1024;

// The centre square of a video frame as grey levels, scaled down to at most MAX_SQUARE pixels;
// null when the frame gives no luma plane (the caller then draws it instead).
export async function centreSquare(video: HTMLVideoElement): Promise<{ grey: Uint8Array; size: number } | null> {
  if (typeof VideoFrame === "undefined") return null;
  const frame = new VideoFrame(video);
  try {
    if (!frame.format || !["I420", "I420A", "I422", "I444", "NV12"].includes(frame.format)) return null;
    const side = Math.min(frame.codedWidth, frame.codedHeight) & ~1;
    const rect = { x: ((frame.codedWidth - side) >> 1) & ~1, y: ((frame.codedHeight - side) >> 1) & ~1, width: side, height: side };
    const planes = new Uint8Array(frame.allocationSize({ rect }));
    const [luma] = await frame.copyTo(planes, { rect });
    return shrink(planes.subarray(luma.offset), luma.stride, side);
  } finally {
    frame.close();
  }
}

// Nearest-neighbour scaling of a side × side luma plane to at most MAX_SQUARE pixels.
function shrink(luma: Uint8Array, stride: number, side: number): { grey: Uint8Array; size: number } {
  if (side <= MAX_SQUARE && stride === side) return { grey: luma.subarray(0, side * side), size: side };
  const size = Math.min(side, MAX_SQUARE);
  const grey = new Uint8Array(size * size);
  for (let y = 0; y < size; y++) {
    const row = Math.floor((y * side) / size) * stride;
    for (let x = 0; x < size; x++) grey[y * size + x] = luma[row + Math.floor((x * side) / size)];
  }
  return { grey, size };
}

// The centre square drawn through a canvas, for frames without a luma plane.
export function drawnSquare(video: HTMLVideoElement, canvas: HTMLCanvasElement): ImageData | null {
  const side = Math.min(video.videoWidth, video.videoHeight);
  const size = Math.min(side, MAX_SQUARE);
  canvas.width = size;
  canvas.height = size;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  if (!g) return null;
  g.drawImage(video, (video.videoWidth - side) / 2, (video.videoHeight - side) / 2, side, side, 0, 0, size, size);
  return g.getImageData(0, 0, size, size);
}

// Grey levels as an opaque RGBA picture, a pixel a word; the picture is reused from frame to
// frame while the size stays.
let reused: ImageData | null = null;
export function greyImage(grey: Uint8Array, size: number): ImageData {
  if (reused?.width !== size) reused = new ImageData(size, size);
  const image = reused;
  const pixels = new Uint32Array(image.data.buffer);
  for (let i = 0; i < grey.length; i++) pixels[i] = 0xff000000 | (grey[i] * 0x010101);
  return image;
}

// The text of the QR symbol in the picture (dark on light or light on dark), or null.
export async function readQr(image: ImageData): Promise<string | null> {
  await load();
  const [found] = await readBarcodes(image, { formats: ["QRCode"], tryInvert: true, maxNumberOfSymbols: 1 });
  return found?.isValid ? found.text : null;
}
