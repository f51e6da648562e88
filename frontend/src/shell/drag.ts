// Dragging a tile to another place of its list: a press held 350 ms without moving starts the
// drag, the pointer then carries the tile, and letting go drops it where the pointer is. Pure
// view logic; timers are handed in so tests can drive them.

export const DRAG_DELAY_MS = 350;

export interface DragPointer {
  pointerId: number;
  pointerType: string; // "mouse", "touch", "pen"
  button: number;
  clientX: number;
  clientY: number;
}

export interface DragEvents {
  start(): void;
  move(x: number, y: number): void;
  drop(x: number, y: number): void;
  cancel(): void;
}

export class DragTracker {
  private pressed: { id: number; x: number; y: number; slop: number } | null = null;
  private timer: unknown = null;
  private active = false;

  constructor(
    private readonly events: DragEvents,
    private readonly startTimer: (fn: () => void, ms: number) => unknown = (fn, ms) => setTimeout(fn, ms),
    private readonly stopTimer: (handle: unknown) => void = (handle) => clearTimeout(handle as number),
  ) {}

  get dragging(): boolean {
    return this.active;
  }

  down(event: DragPointer): void {
    this.reset();
    if (event.button !== 0) return;
    const slop = event.pointerType === "mouse" ? 8 : 24;
    this.pressed = { id: event.pointerId, x: event.clientX, y: event.clientY, slop };
    this.timer = this.startTimer(() => {
      this.timer = null;
      this.active = true;
      this.events.start();
    }, DRAG_DELAY_MS);
  }

  // A pointer that moves off before the delay is a click or a scroll, not a drag.
  move(event: DragPointer): void {
    const p = this.pressed;
    if (!p || p.id !== event.pointerId) return;
    if (this.active) this.events.move(event.clientX, event.clientY);
    else if (Math.hypot(event.clientX - p.x, event.clientY - p.y) >= p.slop) this.reset();
  }

  // True when the release ended a drag, so that it counts as nothing else.
  up(event: DragPointer): boolean {
    const p = this.pressed;
    if (!p || p.id !== event.pointerId) return false;
    const dropped = this.active;
    this.active = false;
    this.reset();
    if (dropped) this.events.drop(event.clientX, event.clientY);
    return dropped;
  }

  reset(): void {
    if (this.timer !== null) this.stopTimer(this.timer);
    this.timer = null;
    this.pressed = null;
    if (this.active) {
      this.active = false;
      this.events.cancel();
    }
  }
}

export interface DragOptions {
  enabled: boolean;
  index?: number; // the element's place in its list
}

// The drag attached to a list element (one marked with data-list-index). A drop on another
// such element sends "tiledrop" up the page with the two places; the release that ends a drag
// goes no further, so it counts as no click.
export function dragToReorder(node: HTMLElement, options: DragOptions) {
  let current = options;
  let target: HTMLElement | null = null;
  let pointerId = 0;
  const mark = (next: HTMLElement | null) => {
    target?.classList.remove("drop-target");
    target = next;
    target?.classList.add("drop-target");
  };
  const under = (x: number, y: number) => {
    const element = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-list-index]") ?? null;
    return element === node ? null : element;
  };
  const tracker = new DragTracker({
    start: () => {
      node.classList.add("dragging");
      node.setPointerCapture?.(pointerId);
    },
    move: (x, y) => mark(under(x, y)),
    drop: (x, y) => {
      const to = under(x, y);
      node.classList.remove("dragging");
      mark(null);
      if (to && current.index !== undefined)
        node.dispatchEvent(
          new CustomEvent("tiledrop", { bubbles: true, detail: { from: current.index, to: Number(to.dataset.listIndex), target: to } }),
        );
    },
    cancel: () => {
      node.classList.remove("dragging");
      mark(null);
    },
  });

  const onDown = (e: PointerEvent) => {
    pointerId = e.pointerId;
    tracker.down(e);
  };
  const onMove = (e: PointerEvent) => tracker.move(e);
  const onUp = (e: PointerEvent) => {
    if (tracker.up(e)) e.stopPropagation();
  };
  const onCancel = () => tracker.reset();
  // A finger that carries a tile must not scroll the page.
  const onTouchMove = (e: TouchEvent) => {
    if (tracker.dragging) e.preventDefault();
  };
  // Only elements that can be dragged listen: a grid of thousands of tiles mostly cannot.
  let listening = false;
  const listen = (on: boolean) => {
    if (on === listening) return;
    listening = on;
    const method = on ? "addEventListener" : "removeEventListener";
    node[method]("pointerdown", onDown as EventListener);
    node[method]("pointermove", onMove as EventListener);
    node[method]("pointerup", onUp as EventListener);
    node[method]("pointercancel", onCancel);
    node[method]("touchmove", onTouchMove as EventListener, { passive: false });
  };
  listen(current.enabled);

  return {
    update(next: DragOptions) {
      current = next;
      if (!next.enabled) tracker.reset();
      listen(next.enabled);
    },
    destroy() {
      tracker.reset();
      listen(false);
    },
  };
}
