// A tile dragged with the mouse as a person does: pressed, held until the drag starts (the
// page's delay is 350 ms), carried in ten steps onto the other element and let go.
export async function dragTile(page, tile, onto) {
  const from = await tile.boundingBox();
  const to = await onto.boundingBox();
  const [x, y] = [from.x + from.width / 2, from.y + from.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await new Promise((r) => setTimeout(r, 500));
  for (let step = 1; step <= 10; step++) {
    await page.mouse.move(x + ((to.x - from.x) * step) / 10, y + ((to.y - from.y) * step) / 10);
  }
  await page.mouse.up();
}
