// Text to the clipboard: the clipboard interface, else a hidden text field and the copy command.
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // The page may not be allowed to write the clipboard directly.
  }
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  // Inside the open popup, if any: a popup keeps the focus, and a field outside it would lose
  // the selection before the copy.
  const before = document.activeElement as HTMLElement | null;
  (before?.closest("[role=dialog]") ?? document.body).appendChild(field);
  field.select();
  document.execCommand("copy");
  field.remove();
  before?.focus({ preventScroll: true });
}
