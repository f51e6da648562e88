// Closing a popup: Escape, a right click, or a click on the popup that lands outside its controls.
import type { Action } from "./recogniser";

const CONTROLS = "button, input, select, textarea, label, a";

// Closes the popup when the action is one of those; true when it did.
export function closeOnAction(action: Action, event: Event | null, close: () => void): boolean {
  const target = event?.target as HTMLElement | null;
  if (action.name === "action:primary" && target?.closest(CONTROLS)) return false;
  if (action.name !== "action:primary" && action.name !== "action:preview" && action.name !== "action:close") return false;
  event?.stopImmediatePropagation();
  // Escape in a search field would also empty it.
  if (action.name === "action:close") event?.preventDefault();
  close();
  return true;
}
