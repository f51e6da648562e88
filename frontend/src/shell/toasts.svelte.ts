// Short messages over the screens, newest on top.
export interface Toast {
  id: number;
  html: string;
}

let next = 0;
export const toasts = $state<Toast[]>([]);

export function showToast(html: string, ms = 6000): void {
  const toast = { id: ++next, html };
  toasts.unshift(toast);
  if (ms > 0) setTimeout(() => dismissToast(toast.id), ms);
}

export function dismissToast(id: number): void {
  const at = toasts.findIndex((toast) => toast.id === id);
  if (at >= 0) toasts.splice(at, 1);
}

export function clearToasts(): void {
  toasts.length = 0;
}
