// Replaces the page by the start-up failure notice.
export function showStartupFailure(error: unknown): void {
  const message = error instanceof Error ? error.message : String(error);
  console.error("Не удалось запустить приложение:", error);
  document.body.style.background = "#2a3140";
  document.body.replaceChildren();
  const heading = document.createElement("h1");
  heading.style.color = "white";
  heading.style.padding = "2em";
  heading.append("Не удалось запустить приложение:", document.createElement("br"), message);
  document.body.append(heading);
}
