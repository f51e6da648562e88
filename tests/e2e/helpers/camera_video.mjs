// A video for the browser engine's fake camera (--use-file-for-fake-video-capture).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";

// A looping camera video (YUV 4:2:0, grey) of 1280 × 1024 whose frames show the given pictures in
// turn, each for `frames` frames, centred and scaled up with sharp modules.
export const WIDTH = 1280;
export const HEIGHT = 1024;
export function cameraVideo(file, pictures, frames = 10) {
  const chroma = Buffer.alloc((WIDTH / 2) * (HEIGHT / 2) * 2, 128);
  const parts = [Buffer.from(`YUV4MPEG2 W${WIDTH} H${HEIGHT} F10:1 Ip A1:1 C420jpeg\n`)];
  for (const picture of pictures) {
    const luma = execFileSync("convert", [
      picture,
      "-filter", "point", "-resize", "800x800",
      "-background", "#d8d8d8", "-gravity", "center", "-extent", `${WIDTH}x${HEIGHT}`,
      "-colorspace", "gray", "-depth", "8", "gray:-",
    ], { maxBuffer: 64 * 1024 * 1024 });
    assert.equal(luma.length, WIDTH * HEIGHT);
    for (let i = 0; i < frames; i++) parts.push(Buffer.from("FRAME\n"), luma, chroma);
  }
  writeFileSync(file, Buffer.concat(parts));
  return file;
}
