// The page side of the shell bridge: one script-message handler "qn" that answers every
// call with a JSON text {"ok": value} or {"error": text}.

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

interface QnHandler {
  postMessage(message: string): Promise<unknown>;
}

interface IpcRegistry {
  callbacks: Record<number, EventHandler<any>>;
  events: Record<number, string>;
  emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { qn?: QnHandler } };
    __QN_IPC__?: IpcRegistry;
  }
}

function handler(): QnHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.qn;
}

/** True when the page runs inside the desktop shell (its message handler exists). */
export function inShell(): boolean {
  return handler() !== undefined;
}

function textOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Sends one command to the shell. Resolves with the reply's "ok" value; rejects with the reply's
 * error text as a plain string (never an Error), so that callers can show it unchanged.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const qn = handler();
  if (!qn) throw "bridge unavailable";
  let replyText: unknown;
  try {
    replyText = await qn.postMessage(JSON.stringify({ cmd, args }));
  } catch (e) {
    throw textOf(e);
  }
  let reply: unknown;
  try {
    reply = typeof replyText === "string" ? JSON.parse(replyText) : replyText;
  } catch {
    throw `invalid reply to ${cmd}`;
  }
  if (reply && typeof reply === "object") {
    if ("error" in reply) throw String((reply as { error: unknown }).error);
    if ("ok" in reply) return (reply as { ok: T }).ok;
  }
  throw `invalid reply to ${cmd}`;
}

function registry(): IpcRegistry {
  if (!window.__QN_IPC__) {
    const reg: IpcRegistry = {
      callbacks: {},
      events: {},
      emit(event, payload) {
        for (const [id, name] of Object.entries(reg.events)) {
          if (name !== event) continue;
          const fn = reg.callbacks[Number(id)];
          if (fn) fn({ event, payload });
        }
      },
    };
    window.__QN_IPC__ = reg;
  }
  return window.__QN_IPC__;
}

let nextHandlerId = 1;

/**
 * Subscribes to a shell event. Resolves with the function that ends the subscription; the
 * handler is kept only once the shell has accepted the subscription.
 */
export async function listen<T>(event: string, fn: EventHandler<T>): Promise<() => Promise<void>> {
  const reg = registry();
  const id = nextHandlerId++;
  reg.callbacks[id] = fn as EventHandler<any>;
  reg.events[id] = event;
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, handler: id });
  } catch (e) {
    delete reg.callbacks[id];
    delete reg.events[id];
    throw e;
  }
  return async () => {
    delete reg.callbacks[id];
    delete reg.events[id];
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}
