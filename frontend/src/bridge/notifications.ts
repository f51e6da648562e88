// The page's own publish/subscribe table: listeners per name, called in the order they were
// added.
type Listener = (...args: unknown[]) => void;

const listeners = new Map<string, Set<Listener>>();

export function subscribe(name: string, fn: Listener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(fn);
  return () => {
    set.delete(fn);
  };
}

export function publish(name: string, ...args: unknown[]): void {
  for (const fn of [...(listeners.get(name) ?? [])]) fn(...args);
}

export function hasListeners(name: string): boolean {
  return (listeners.get(name)?.size ?? 0) > 0;
}
