// The recogniser attached to an element: a Svelte action that delivers named events
// ("action:primary", …) with the triggering event and the element in their detail.
import { keyAction, PointerTracker, wheelAction, type Action } from "./recogniser";

export interface ShortcutOptions {
  keyboard?: boolean; // also listen to key presses on the whole page
  hovered?: boolean; // keys count only while the pointer is over the element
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

export function shortcuts(node: HTMLElement, options: ShortcutOptions = {}) {
  let current = options;
  let hovered = false;
  let lastEvent: Event | null = null;
  const deliver = (action: Action) => {
    node.dispatchEvent(
      new CustomEvent(action.name, { detail: { event: lastEvent, element: node, number: action.number } }),
    );
    current.onaction?.(action, lastEvent);
  };
  const tracker = new PointerTracker(deliver);
  const mods = (e: MouseEvent | KeyboardEvent) => ({
    shiftKey: e.shiftKey,
    ctrlKey: e.ctrlKey,
    metaKey: e.metaKey,
    altKey: e.altKey,
  });
  const pointer = (e: PointerEvent) => ({
    ...mods(e),
    pointerId: e.pointerId,
    pointerType: e.pointerType,
    button: e.button,
    isPrimary: e.isPrimary,
    clientX: e.clientX,
    clientY: e.clientY,
    onControl: onNestedControl(node, e.target),
  });

  const onKey = (e: KeyboardEvent) => {
    if (current.hovered && !hovered) return;
    const action = keyAction({ ...mods(e), key: e.key }, inField());
    if (!action) return;
    lastEvent = e;
    deliver(action);
  };
  const onDown = (e: PointerEvent) => {
    lastEvent = e;
    if (tracker.down(pointer(e)).suppressMenu) e.preventDefault();
  };
  const onMove = (e: PointerEvent) => tracker.move(pointer(e));
  const onUp = (e: PointerEvent) => {
    lastEvent = e;
    tracker.up(pointer(e));
  };
  const onCancel = () => tracker.reset();
  // A hovered-only element listens to the page's keys only while the pointer is over it, so a
  // grid of thousands of tiles does not answer every key press thousands of times.
  const keyTarget: EventTarget = current.keyboard ? window : node;
  const listenToKeys = (on: boolean) => {
    if (on) keyTarget.addEventListener("keydown", onKey as EventListener);
    else keyTarget.removeEventListener("keydown", onKey as EventListener);
  };
  const onLeave = (e: PointerEvent) => {
    hovered = false;
    if (current.keyboard && current.hovered) listenToKeys(false);
    if (e.pointerType === "mouse") tracker.reset();
  };
  const onEnter = () => {
    hovered = true;
    if (current.keyboard && current.hovered) listenToKeys(true);
  };
  const onWheel = (e: WheelEvent) => {
    const action = wheelAction({ ...mods(e), deltaY: e.deltaY }, /Mac/.test(navigator.platform));
    if (!action) return;
    if (!current.passive) e.preventDefault();
    lastEvent = e;
    deliver(action);
  };
  const onMenu = (e: Event) => e.preventDefault();

  node.classList.add("shortcuts");
  node.style.cursor = "pointer";
  node.addEventListener("pointerdown", onDown);
  node.addEventListener("pointermove", onMove);
  node.addEventListener("pointerup", onUp);
  node.addEventListener("pointercancel", onCancel);
  node.addEventListener("pointerleave", onLeave);
  node.addEventListener("pointerenter", onEnter);
  node.addEventListener("wheel", onWheel, { passive: false });
  node.addEventListener("contextmenu", onMenu);
  if (!(current.keyboard && current.hovered)) listenToKeys(true);

  return {
    update(next: ShortcutOptions) {
      current = next;
    },
    destroy() {
      tracker.reset();
      node.classList.remove("shortcuts");
      node.removeEventListener("pointerdown", onDown);
      node.removeEventListener("pointermove", onMove);
      node.removeEventListener("pointerup", onUp);
      node.removeEventListener("pointercancel", onCancel);
      node.removeEventListener("pointerleave", onLeave);
      node.removeEventListener("pointerenter", onEnter);
      node.removeEventListener("wheel", onWheel);
      node.removeEventListener("contextmenu", onMenu);
      listenToKeys(false);
    },
  };
}
