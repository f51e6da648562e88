import type { HostEvents, HostMethod, HostMethods } from "./protocol";

interface BridgeObject {
  call(service: string, method: string, argsJson: string, callId: string): void;
  reply: { connect(fn: (callId: string, ok: boolean, payloadJson: string) => void): void };
  event: { connect(fn: (name: string, dataJson: string) => void): void };
}

declare global {
  interface Window {
    qt?: { webChannelTransport: unknown };
    QWebChannel?: new (transport: unknown, ready: (channel: { objects: { bridge: BridgeObject } }) => void) => ChannelInternals;
  }
}

// The parts of qwebchannel.js's channel that a reloaded page has to guard.
interface ChannelInternals {
  execId: number;
  execCallbacks: Record<number, (data: unknown) => void>;
  handleResponse: (message: { id?: number; data?: unknown }) => void;
}

type Pending = { method: string; report: boolean; resolve: (value: unknown) => void; reject: (error: Error) => void };

let bridge: Promise<BridgeObject> | null = null;
const pending = new Map<string, Pending>();
const listeners = new Map<string, Set<(data: unknown) => void>>();
let nextCallId = 1;
// The host's channel outlives a page: after a reload it still answers calls the previous page made.
// Call ids carry this page's own random prefix, so such an answer never settles one of our calls.
const pageId = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
let reporter: (message: string) => void = () => {};

// Every failed call is shown to the user through this one reporter (a toast once the screens
// are up) and written to the console; the caller's promise is rejected as well.
export function reportFailuresWith(fn: (message: string) => void): void {
  reporter = fn;
}

// For calls whose failure needs nothing besides the report: callHost(...).catch(reported).
export function reported(): void {}

function connect(): Promise<BridgeObject> {
  if (bridge) return bridge;
  bridge = new Promise((resolve, reject) => {
    const { qt, QWebChannel } = window;
    if (!qt || !QWebChannel) {
      reject(new Error("мост с программой недоступен"));
      return;
    }
    const internals = new QWebChannel(qt.webChannelTransport, (channel) => {
      const object = channel.objects.bridge;
      object.reply.connect((callId, ok, payloadJson) => {
        const call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        const payload: unknown = payloadJson === "" ? null : JSON.parse(payloadJson);
        if (ok) return call.resolve(payload);
        const error = new Error(String(payload));
        console.error(call.method + ":", error.message);
        if (call.report) reporter(error.message);
        call.reject(error);
      });
      object.event.connect((name, dataJson) => {
        const data: unknown = dataJson === "" ? null : JSON.parse(dataJson);
        for (const fn of listeners.get(name) ?? []) fn(data);
      });
      resolve(object);
    });
    guardResponses(internals);
  });
  return bridge;
}

// qwebchannel.js numbers its own requests from 0 on every page and throws on an answer it has no
// callback for. An answer to the previous page's request is dropped here instead, and this page
// numbers from a random point, so it cannot take such an answer for one of its own.
function guardResponses(channel: ChannelInternals): void {
  channel.execId = 1 + Math.floor(Math.random() * 2 ** 40);
  channel.handleResponse = (message) => {
    const callback = message.id === undefined ? undefined : channel.execCallbacks[message.id];
    if (typeof callback !== "function") return;
    delete channel.execCallbacks[message.id!];
    callback(message.data);
  };
}

export async function callHost<M extends HostMethod>(
  method: M,
  ...args: HostMethods[M]["args"]
): Promise<HostMethods[M]["result"]> {
  return call(true, method, args);
}

// For a call whose failure its screen shows in place: no report besides the rejection.
export async function callHostShowingFailure<M extends HostMethod>(
  method: M,
  ...args: HostMethods[M]["args"]
): Promise<HostMethods[M]["result"]> {
  return call(false, method, args);
}

async function call<M extends HostMethod>(
  report: boolean,
  method: M,
  args: HostMethods[M]["args"],
): Promise<HostMethods[M]["result"]> {
  const object = await connect();
  const [service, name] = method.split(".");
  const callId = `${pageId}.${nextCallId++}`;
  return new Promise((resolve, reject) => {
    pending.set(callId, { method, report, resolve: resolve as (value: unknown) => void, reject });
    object.call(service, name, JSON.stringify(args), callId);
  });
}

// Host events; for the documented ones whose data may arrive wrapped in an array, use
// firstOf() on the data.
export function onHostEvent<E extends keyof HostEvents>(name: E, fn: (data: HostEvents[E]) => void): () => void {
  void connect();
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  const listener = fn as (data: unknown) => void;
  set.add(listener);
  return () => set.delete(listener);
}

// A call whose failure needs nothing besides the report.
export function send<M extends HostMethod>(method: M, ...args: HostMethods[M]["args"]): void {
  callHost(method, ...args).catch(reported);
}

// A request that is out at most once: asked again meanwhile, it runs once more when it returns.
export function oneAtATime(ask: () => Promise<unknown>): () => void {
  let asking = false;
  let again = false;
  const run = () => {
    if (asking) {
      again = true;
      return;
    }
    asking = true;
    ask()
      .catch(reported)
      .finally(() => {
        asking = false;
        if (again) {
          again = false;
          run();
        }
      });
  };
  return run;
}

// fetch() cannot read app:// in this browser version; XMLHttpRequest can.
function get<T extends "text" | "arraybuffer">(
  url: string,
  type: T,
  signal?: AbortSignal,
): Promise<T extends "text" ? string : ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    signal?.addEventListener("abort", () => request.abort());
    request.onabort = () => reject(new Error(`${url}: прервано`));
    request.open("GET", url);
    request.responseType = type;
    request.onload = () => {
      if (request.status !== 0 && request.status !== 200) reject(new Error(`${url}: HTTP ${request.status}`));
      else resolve(request.response);
    };
    request.onerror = () => reject(new Error(`${url}: не загружено`));
    request.send();
  });
}

export async function getJson<T>(url: string): Promise<T> {
  return JSON.parse(await get(url, "text")) as T;
}

// `signal` stops the download; the promise is then rejected.
export function getBytes(url: string, signal?: AbortSignal): Promise<ArrayBuffer> {
  return get(url, "arraybuffer", signal);
}

// The data of an event, or its first element when it arrives as an array.
export function firstOf(data: unknown): unknown {
  return Array.isArray(data) ? data[0] : data;
}
