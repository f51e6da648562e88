// Turns keyboard, pointer and wheel input on an element into named actions, so that a click, a
// key, a gesture or the wheel reach the same operation.

export const BINDINGS: Record<string, string> = {
  click: "action:primary",
  rightclick: "action:preview",
  middleclick: "action:select",
  "shift+click": "action:plus",
  "alt+click": "action:minus",
  "shift+wheelup": "action:zoomin",
  "shift+wheeldown": "action:zoomout",
  "ctrl+rightclick": "action:select",
  "ctrl+click": "action:altplus",
  "ctrl+alt+click": "action:altminus",
  press: "action:preview",
  longclick: "action:copy",
  swiperight: "action:add",
  swipeleft: "action:remove",
  "+": "action:add",
  "-": "action:remove",
  t: "action:tap",
  f: "action:flip",
  escape: "action:close",
  enter: "action:enter",
  backspace: "action:delete",
  delete: "action:delete",
  "ctrl+delete": "action:forcedelete",
  "ctrl+backspace": "action:forcedelete",
  "shift+delete": "action:forcedelete",
  "shift+backspace": "action:forcedelete",
  "ctrl+f": "action:find",
  "ctrl+n": "action:new",
  "ctrl+s": "action:save",
  "ctrl+o": "action:load",
  "ctrl+z": "action:undo",
  "ctrl+h": "action:help",
  arrowright: "action:next",
  arrowleft: "action:prev",
};

// Cyrillic letters → the Latin key at the same place of the standard keyboard.
const CYRILLIC = "йqцwуeкrеtнyгuшiщoзpх[ъ]фaыsвdаfпgрhоjлkдlж;э'яzчxсcмvиbтnьmб,ю.ё`";
export const CYRILLIC_TO_LATIN: Record<string, string> = Object.fromEntries(
  Array.from({ length: CYRILLIC.length / 2 }, (_, i) => [CYRILLIC[2 * i], CYRILLIC[2 * i + 1]]),
);

export interface Modifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export function inputName(mods: Modifiers, base: string): string {
  return (mods.shiftKey ? "shift+" : "") + (mods.ctrlKey || mods.metaKey ? "ctrl+" : "") + (mods.altKey ? "alt+" : "") + base;
}

export interface Action {
  name: string;
  number?: number;
}

const LONG_KEYS = new Set(["enter", "escape", "delete", "backspace", "arrowleft", "arrowright"]);

export interface KeyInput extends Modifiers {
  key: string;
}

// The action of a key press; inField: the focus is in a text field or editable element.
export function keyAction(event: KeyInput, inField: boolean): Action | null {
  const lower = event.key.toLowerCase();
  if (inField && lower !== "escape") return null;
  if (/^[0-9]$/.test(lower)) return { name: "action:number", number: Number(lower) };
  if (lower.length > 1 && !LONG_KEYS.has(lower)) return null;
  const base = CYRILLIC_TO_LATIN[lower] ?? lower;
  const name = BINDINGS[inputName(event, base)];
  return name ? { name } : null;
}

// Keys on a focused item (a tile or line reached by the keyboard) that stand for the pointer's
// gestures there; the other keys act as they do while the pointer is over the item.
export const FOCUS_BINDINGS: Record<string, string> = {
  enter: "action:primary",
  "shift+enter": "action:preview",
  contextmenu: "action:preview",
  "shift+f10": "action:preview",
  "=": "action:add",
  "shift++": "action:add",
};

// A card tile's add and remove are its Shift+click and Alt+click.
export const TILE_FOCUS_BINDINGS: Record<string, string> = {
  "+": "action:plus",
  "shift++": "action:plus",
  "=": "action:plus",
  "-": "action:minus",
};

// The action of a key pressed on a focused item, with the item's own bindings first.
export function focusKeyAction(event: KeyInput, own: Record<string, string> = {}): Action | null {
  const lower = event.key.toLowerCase();
  const input = inputName(event, CYRILLIC_TO_LATIN[lower] ?? lower);
  const name = own[input] ?? FOCUS_BINDINGS[input];
  return name ? { name } : keyAction(event, false);
}

export function wheelAction(event: Modifiers & { deltaY: number }, mac = false): Action | null {
  let up = event.deltaY < 0;
  if (mac) up = !up;
  const name = BINDINGS[inputName(event, up ? "wheelup" : "wheeldown")];
  return name ? { name } : null;
}

export const LONG_PRESS_MS = 500;
const SWIPE_PX = 44;
const SWIPE_RATIO = 1.2;
const MOVE_CANCELS_PRESS_PX = 10;

export interface PointerInput extends Modifiers {
  pointerId: number;
  pointerType: string; // "mouse", "touch", "pen"
  button: number;
  isPrimary: boolean;
  clientX: number;
  clientY: number;
  onControl?: boolean; // lands on a nested button, link or field
}

// The pointer half of the recogniser, without the DOM: feed it events, it answers with the
// action to deliver. Timers are handed in so tests can drive them.
export class PointerTracker {
  private tracked: { id: number; kind: string; x: number; y: number; far: number; scrolled: boolean } | null = null;
  private longPressed = false;
  private timer: unknown = null;

  constructor(
    private readonly deliver: (action: Action) => void,
    private readonly startTimer: (fn: () => void, ms: number) => unknown = (fn, ms) => setTimeout(fn, ms),
    private readonly stopTimer: (handle: unknown) => void = (handle) => clearTimeout(handle as number),
  ) {}

  down(event: PointerInput): { suppressMenu: boolean } {
    if (event.onControl) return { suppressMenu: false };
    if (this.tracked && !event.isPrimary) return { suppressMenu: false };
    this.reset();
    if (event.button === 1) {
      this.emit(inputName(event, "middleclick"));
      return { suppressMenu: false };
    }
    if (event.button === 2) {
      this.emit(inputName(event, "rightclick"));
      return { suppressMenu: true };
    }
    this.tracked = { id: event.pointerId, kind: event.pointerType, x: event.clientX, y: event.clientY, far: 0, scrolled: false };
    if (event.pointerType === "touch" || event.pointerType === "pen") {
      this.timer = this.startTimer(() => {
        this.timer = null;
        this.longPressed = true;
        this.emit("press");
      }, LONG_PRESS_MS);
    }
    return { suppressMenu: false };
  }

  move(event: PointerInput): void {
    const t = this.tracked;
    if (!t || t.id !== event.pointerId) return;
    t.far = Math.max(t.far, Math.hypot(event.clientX - t.x, event.clientY - t.y));
    if (t.far > MOVE_CANCELS_PRESS_PX && this.timer !== null) {
      // A finger that moves before the long press is scrolling: no press, and no tap either.
      this.cancelTimer();
      t.scrolled = true;
    }
  }

  up(event: PointerInput): void {
    const t = this.tracked;
    if (!t || t.id !== event.pointerId) return;
    const longPressed = this.longPressed;
    this.reset();
    if (longPressed) {
      this.emit("longclick");
      return;
    }
    if (event.button !== 0 || event.onControl) return;
    const dx = event.clientX - t.x;
    const dy = event.clientY - t.y;
    const far = Math.max(t.far, Math.hypot(dx, dy));
    if (t.kind === "touch" && Math.abs(dx) >= SWIPE_PX && Math.abs(dx) > SWIPE_RATIO * Math.abs(dy)) {
      this.emit(inputName(event, dx > 0 ? "swiperight" : "swipeleft"));
      return;
    }
    const slop = t.kind === "mouse" ? 8 : 24;
    if (far < slop && !t.scrolled) this.emit(inputName(event, "click"));
  }

  reset(): void {
    this.cancelTimer();
    this.tracked = null;
    this.longPressed = false;
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.stopTimer(this.timer);
    this.timer = null;
  }

  private emit(input: string): void {
    const name = BINDINGS[input];
    if (name) this.deliver({ name });
  }
}
