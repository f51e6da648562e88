// A screen's tour starts on "Короткая справка" while the screen is shown and ends with it. The
// tours and their library load when a tour is first asked for, not with the page.
import { hostApi } from "../bridge/host_api";
import type { TourName } from "./tours";

let tours: Promise<typeof import("./tours")> | null = null;
const loadTours = () => (tours ??= import("./tours"));

// Returns the cleanup for the screen's removal.
export function tourOnScreen(name: TourName): () => void {
  const unsubscribe = hostApi().onStartTour(() => void loadTours().then((loaded) => loaded.startTour(name)));
  return () => {
    unsubscribe();
    void tours?.then((loaded) => loaded.stopTourOf(name));
  };
}
