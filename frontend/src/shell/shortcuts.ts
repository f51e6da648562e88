// The recogniser attached to an element: a Svelte action that delivers named events
// ("action:primary", …) with the triggering event and the element in their detail.
//
// A grid holds thousands of recogniser elements, so they share one set of page-wide listeners
// instead of each adding its own: an input goes to the recogniser elements on the path from
// its target up, innermost first. Attaching and detaching are then a map entry, which keeps
// building and clearing a grid cheap.
import { focusKeyAction, keyAction, PointerTracker, wheelAction, type Action } from "./recogniser";

export interface ShortcutOptions {
  keyboard?: boolean; // also listen to key presses on the whole page
  hovered?: boolean; // keys count only while the pointer is over the element, or while it
  // holds the focus given by the keyboard (a grid's tile): then keys stand for its gestures
  focusKeys?: Record<string, string>; // the element's own keys while it holds that focus
  passive?: boolean; // never cancel the page's wheel scrolling
  // Called with every action besides the element's named event.
  onaction?: (action: Action, event: Event | null) => void;
}

const CONTROLS = "button, a, input, select, textarea";
const FIELDS = "input, textarea, select, [contenteditable=''], [contenteditable='true']";

function inField(): boolean {
  const active = document.activeElement as HTMLElement | null;
  return !!active && (active.matches(FIELDS) || active.isContentEditable);
}

function onNestedControl(node: HTMLElement, target: EventTarget | null): boolean {
  const control = (target as HTMLElement | null)?.closest?.(CONTROLS);
  return !!control && control !== node && node.contains(control) && !control.classList.contains("shortcuts");
}

const mods = (e: MouseEvent | KeyboardEvent) => ({
  shiftKey: e.shiftKey,
  ctrlKey: e.ctrlKey,
  metaKey: e.metaKey,
  altKey: e.altKey,
});

// One attached element.
class Recogniser {
  hovered = false;
  private lastEvent: Event | null = null;
  private tracker: PointerTracker | null = null;

  constructor(
    readonly node: HTMLElement,
    public options: ShortcutOptions,
  ) {}

  private deliver = (action: Action) => {
    this.node.dispatchEvent(
      new CustomEvent(action.name, { detail: { event: this.lastEvent, element: this.node, number: action.number } }),
    );
    this.options.onaction?.(action, this.lastEvent);
  };

  private pointer(e: PointerEvent) {
    return {
      ...mods(e),
      pointerId: e.pointerId,
      pointerType: e.pointerType,
      button: e.button,
      isPrimary: e.isPrimary,
      clientX: e.clientX,
      clientY: e.clientY,
      onControl: onNestedControl(this.node, e.target),
    };
  }

  // focused: the element holds the keyboard's focus and takes the key for its pointer gestures.
  key(e: KeyboardEvent, focused = false) {
    if (!focused && this.options.hovered && !this.hovered) return;
    const input = { ...mods(e), key: e.key };
    const action = focused ? focusKeyAction(input, this.options.focusKeys) : keyAction(input, inField());
    if (!action) return;
    this.lastEvent = e;
    this.deliver(action);
  }
  down(e: PointerEvent) {
    this.lastEvent = e;
    this.tracker ??= new PointerTracker(this.deliver);
    if (this.tracker.down(this.pointer(e)).suppressMenu) e.preventDefault();
  }
  move(e: PointerEvent) {
    this.tracker?.move(this.pointer(e));
  }
  up(e: PointerEvent) {
    this.lastEvent = e;
    this.tracker?.up(this.pointer(e));
  }
  reset() {
    this.tracker?.reset();
  }
  leave(pointerType: string) {
    this.hovered = false;
    if (pointerType === "mouse") this.reset();
  }
  wheel(e: WheelEvent) {
    const action = wheelAction({ ...mods(e), deltaY: e.deltaY }, /Mac/.test(navigator.platform));
    if (!action) return;
    if (!this.options.passive) e.preventDefault();
    this.lastEvent = e;
    this.deliver(action);
  }
}

const attached = new WeakMap<Element, Recogniser>();
// Elements listening to every key of the page, in the order they were attached.
const pageKeys = new Set<Recogniser>();
// Elements under the pointer, innermost first.
let underPointer: Recogniser[] = [];
let listening = false;
// Whether keys go to the item holding the focus rather than the one under the pointer: the
// keyboard leads once it moved the focus (focus shown), the pointer once it moves or presses.
let keyboardLeads = false;
let pointerAt = { x: NaN, y: NaN }; // where the pointer last moved to

// The item that holds the keyboard's focus and takes keys for its gestures: a hovered-keys
// element focused itself (not a native control, which has keys of its own), while no popup
// holds the page.
function focusedItem(target: EventTarget | null): Recogniser | null {
  if (!keyboardLeads) return null;
  const recogniser = attached.get(target as Element);
  if (!recogniser?.options.hovered || recogniser.node.matches(CONTROLS)) return null;
  return document.querySelector("[aria-modal='true']") ? null : recogniser;
}

// The attached elements from the target up, innermost first.
function pathOf(target: EventTarget | null): Recogniser[] {
  const path: Recogniser[] = [];
  for (let node = target as Element | null; node; node = node.parentElement) {
    const recogniser = attached.get(node);
    if (recogniser) path.push(recogniser);
  }
  return path;
}

function hover(target: EventTarget | null, pointerType: string) {
  const now = pathOf(target);
  for (const recogniser of underPointer) if (!now.includes(recogniser)) recogniser.leave(pointerType);
  for (const recogniser of now) recogniser.hovered = true;
  underPointer = now;
}

// Hands the event to each recogniser in turn until one stops its propagation.
function dispatch<E extends Event>(event: E, recognisers: Iterable<Recogniser>, run: (r: Recogniser, e: E) => void) {
  for (const recogniser of recognisers) {
    if (event.cancelBubble) return;
    run(recogniser, event);
  }
}

function listen() {
  if (listening) return;
  listening = true;
  const each = <E extends Event>(type: string, run: (r: Recogniser, e: E) => void, passive?: boolean) =>
    document.addEventListener(type, (e) => dispatch(e as E, pathOf(e.target), run), { passive });
  each<PointerEvent>("pointerdown", (r, e) => r.down(e));
  each<PointerEvent>("pointermove", (r, e) => r.move(e));
  each<PointerEvent>("pointerup", (r, e) => r.up(e));
  each<PointerEvent>("pointercancel", (r) => r.reset());
  each<WheelEvent>("wheel", (r, e) => r.wheel(e), false);
  each<MouseEvent>("contextmenu", (_, e) => e.preventDefault());
  document.addEventListener("pointerover", (e) => hover(e.target, e.pointerType));
  document.addEventListener("focusin", (e) => {
    keyboardLeads = (e.target as Element).matches?.(":focus-visible") ?? false;
  });
  document.addEventListener("pointerdown", () => (keyboardLeads = false), true);
  // A page scrolled under a still pointer sends moves at the same place: those leave the lead.
  document.addEventListener("pointermove", (e) => {
    if (e.clientX === pointerAt.x && e.clientY === pointerAt.y) return;
    keyboardLeads = false;
    pointerAt = { x: e.clientX, y: e.clientY };
  });
  document.addEventListener("pointerout", (e) => {
    if (!e.relatedTarget) hover(null, e.pointerType);
  });
  // Keys: the elements holding the focus (without the page option), the item the keyboard
  // focused, then those listening to the whole page, then those listening while the pointer is
  // over them (not when an item holds the keyboard's focus).
  window.addEventListener("keydown", (e) => {
    const focused = pathOf(e.target).filter((r) => !r.options.keyboard);
    const item = focusedItem(e.target);
    const hovered = item ? [] : underPointer.filter((r) => r.options.keyboard && r.options.hovered);
    dispatch(e, [...focused, ...(item ? [item] : []), ...pageKeys, ...hovered], (r, event) => r.key(event, r === item));
  });
}

export function shortcuts(node: HTMLElement, options: ShortcutOptions = {}) {
  listen();
  const recogniser = new Recogniser(node, options);
  // Elements with the page option and without "hovered" hear every key; the others are reached
  // through the focus or the pointer.
  const keys = (on: boolean) => {
    if (on && recogniser.options.keyboard && !recogniser.options.hovered) pageKeys.add(recogniser);
    else pageKeys.delete(recogniser);
  };
  attached.set(node, recogniser);
  keys(true);
  // Elements of a big grid carry the class in their markup already; touching the class list of
  // thousands of elements costs a style check each.
  if (!node.classList.contains("shortcuts")) node.classList.add("shortcuts");

  return {
    update(next: ShortcutOptions) {
      recogniser.options = next;
      keys(true);
    },
    destroy() {
      recogniser.reset();
      attached.delete(node);
      keys(false);
      underPointer = underPointer.filter((r) => r !== recogniser);
    },
  };
}
