// A list line that follows a finger sideways before a swipe acts on it: once the finger has
// moved at least 8 px sideways and more than 1.2 times as far sideways as vertically, the line
// moves with it, at most 72 px, and shows itself armed from 44 px (where releasing swipes).

export const FOLLOW_FROM_PX = 8;
export const FOLLOW_MAX_PX = 72;
export const ARMED_PX = 44;
const RATIO = 1.2;

// Where the line stands for a finger moved by (dx, dy) since it touched; null: it stays.
export function swipeOffset(dx: number, dy: number): { offset: number; armed: boolean } | null {
  if (Math.abs(dx) < FOLLOW_FROM_PX || Math.abs(dx) <= RATIO * Math.abs(dy)) return null;
  return { offset: Math.max(-FOLLOW_MAX_PX, Math.min(FOLLOW_MAX_PX, dx)), armed: Math.abs(dx) >= ARMED_PX };
}

// The Svelte action: touch pointers move the element; the swipe itself is the recogniser's.
export function swipeFollow(node: HTMLElement) {
  let start: { id: number; x: number; y: number } | null = null;
  const place = (at: { offset: number; armed: boolean } | null) => {
    node.style.transform = at ? `translateX(${at.offset}px)` : "";
    node.classList.toggle("armed", !!at?.armed);
  };
  const down = (e: PointerEvent) => {
    if (e.pointerType === "touch") start = { id: e.pointerId, x: e.clientX, y: e.clientY };
  };
  const move = (e: PointerEvent) => {
    if (start && e.pointerId === start.id) place(swipeOffset(e.clientX - start.x, e.clientY - start.y));
  };
  const end = (e: PointerEvent) => {
    if (!start || e.pointerId !== start.id) return;
    start = null;
    place(null);
  };
  node.addEventListener("pointerdown", down);
  node.addEventListener("pointermove", move);
  node.addEventListener("pointerup", end);
  node.addEventListener("pointercancel", end);
  return {
    destroy() {
      node.removeEventListener("pointerdown", down);
      node.removeEventListener("pointermove", move);
      node.removeEventListener("pointerup", end);
      node.removeEventListener("pointercancel", end);
    },
  };
}
