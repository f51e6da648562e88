// Keyboard focus for popups: on opening the focus moves into the popup, Tab and Shift+Tab cycle
// through its controls without leaving it, and on closing the focus goes back to the control
// that had it before (the one the popup was opened from).

const FOCUSABLE =
  "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), " +
  "textarea:not([disabled]), summary, [tabindex]:not([tabindex='-1']), [contenteditable=''], [contenteditable='true']";

export interface FocusHoldOptions {
  trap?: boolean; // keep Tab inside (modal popups); false for a panel the focus may leave
}

// A radio button is a Tab stop only when checked, or when it is the first of a group with none
// checked; the other buttons of its group are reached by the arrow keys.
function isTabStop(element: HTMLElement, root: HTMLElement): boolean {
  if (!(element instanceof HTMLInputElement) || element.type !== "radio" || element.checked || !element.name) return true;
  const group = [...root.querySelectorAll<HTMLInputElement>("input[type=radio]")].filter((r) => r.name === element.name);
  return !group.some((r) => r.checked) && group[0] === element;
}

// The controls of a popup that Tab reaches, in document order.
export function tabStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) =>
      element.tabIndex >= 0 &&
      element.getClientRects().length > 0 &&
      !element.closest("[inert]") &&
      // A summary takes the focus only as the first one of its details.
      (element.tagName !== "SUMMARY" || element.parentElement?.querySelector("summary") === element) &&
      isTabStop(element, root),
  );
}

// The popups holding the focus, the last opened last: only that one acts, so that a popup opened
// over another does not fight it for the focus.
const holders: HTMLElement[] = [];
const onTop = (node: HTMLElement) => holders[holders.length - 1] === node;

export function holdFocus(node: HTMLElement, options: FocusHoldOptions = {}) {
  const active = document.activeElement;
  const opener = active instanceof HTMLElement && active !== document.body && !node.contains(active) ? active : null;
  let trap = options.trap ?? true;
  holders.push(node);

  // The first control, or the popup itself while its content is still loading.
  const first = tabStops(node)[0];
  if (first) first.focus({ preventScroll: true });
  else {
    if (!node.hasAttribute("tabindex")) node.tabIndex = -1;
    node.focus({ preventScroll: true });
  }

  function onKey(event: KeyboardEvent) {
    if (!trap || !onTop(node) || event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
    const stops = tabStops(node);
    if (stops.length === 0) {
      event.preventDefault();
      return;
    }
    const current = document.activeElement as HTMLElement | null;
    const at = current ? stops.indexOf(current) : -1;
    const inside = !!current && node.contains(current);
    // Only the edges wrap; inside, the browser's own order (radio groups and all) goes on.
    if (event.shiftKey && (at === 0 || !inside)) {
      event.preventDefault();
      stops[stops.length - 1].focus();
    } else if (!event.shiftKey && (at === stops.length - 1 || !inside)) {
      event.preventDefault();
      stops[0].focus();
    }
  }
  // A click on the dimmed page behind a modal popup must not leave the focus outside it.
  function onFocusIn(event: FocusEvent) {
    if (!trap || !onTop(node) || node.contains(event.target as Node)) return;
    (tabStops(node)[0] ?? node).focus({ preventScroll: true });
  }
  document.addEventListener("keydown", onKey, true);
  document.addEventListener("focusin", onFocusIn);

  return {
    update(next: FocusHoldOptions = {}) {
      trap = next.trap ?? true;
    },
    destroy() {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn);
      holders.splice(holders.indexOf(node), 1);
      // Back to the opener, unless the closing itself moved the focus somewhere else.
      const now = document.activeElement;
      const leftHere = !now || now === document.body || node.contains(now);
      if (opener?.isConnected && leftHere) opener.focus({ preventScroll: true });
    },
  };
}
