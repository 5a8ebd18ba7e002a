// Tests of the page's bridge to the shell: one JSON text per call, ok and error replies, calls outside the shell, the
// arguments each page command sends, and event subscriptions.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorText, invokeCommand, OUTSIDE_SHELL, pageApi } from "./commands";
import { inShell, invoke, listen } from "./ipc";

type Post = (message: string) => Promise<unknown>;

function installShell(post: Post) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const postMessage = vi.fn(async (message: string) => {
    calls.push(JSON.parse(message));
    return post(message);
  });
  (globalThis as { window?: unknown }).window = { webkit: { messageHandlers: { qn: { postMessage } } } };
  return calls;
}

const answer = (reply: unknown) => async () => JSON.stringify(reply);

beforeEach(() => {
  (globalThis as { window?: unknown }).window = {};
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("invoke", () => {
  it("sends the command and its arguments as one JSON text and resolves with ok", async () => {
    const calls = installShell(answer({ ok: { running: true } }));
    await expect(invoke("gateway_info")).resolves.toEqual({ running: true });
    expect(calls).toEqual([{ cmd: "gateway_info", args: {} }]);
  });

  it.each([
    [{ ok: null }, null],
    [{ ok: 0 }, 0],
    [{ ok: "" }, ""],
  ])("resolves falsy values %j", async (reply, value) => {
    installShell(answer(reply));
    await expect(invoke("x")).resolves.toBe(value);
  });

  it.each([
    [answer({ error: "接口地址必须用 https" }), "接口地址必须用 https"],
    [answer({ error: "Command nope not found" }), "Command nope not found"],
    [async () => "not json", "invalid reply to x"],
    [async () => JSON.stringify({ neither: 1 }), "invalid reply to x"],
    [async () => Promise.reject(new Error("handler gone")), "handler gone"],
  ])("rejects with plain text %#", async (post, text) => {
    installShell(post as Post);
    const failure = await invoke("x").catch((e: unknown) => e);
    expect(failure).toBe(text);
    expect(errorText(failure)).toBe(text);
  });
});

describe("invokeCommand outside the shell", () => {
  it("rejects with an Error shown with its prefix", async () => {
    expect(inShell()).toBe(false);
    const failure = await invokeCommand("usage").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect(errorText(failure)).toBe(`Error: ${OUTSIDE_SHELL}`);
  });
});

describe("pageApi arguments", () => {
  it.each([
    [() => pageApi.catalog(), "get_catalog", { refresh: false }],
    [() => pageApi.catalog(true), "get_catalog", { refresh: true }],
    [() => pageApi.modelSquare(), "get_model_square", { refresh: false }],
    [() => pageApi.recentRequests(), "recent_requests", { limit: 100 }],
    [() => pageApi.accountSendCode("a@b.c"), "account_send_code", { email: "a@b.c", lang: "zh" }],
    [() => pageApi.addAccount("groq", " k "), "add_account", { providerId: "groq", key: " k ", baseUrl: null }],
    [() => pageApi.addAccount("groq", "k", ""), "add_account", { providerId: "groq", key: "k", baseUrl: null }],
    [() => pageApi.addAccount("groq", "k", "https://x"), "add_account", { providerId: "groq", key: "k", baseUrl: "https://x" }],
    [() => pageApi.moveAccount("a", -1), "move_account", { id: "a", delta: -1 }],
    [() => pageApi.setApiKey(null), "set_api_key", { key: null }],
    [() => pageApi.usage(), "usage", {}],
  ])("%#: %s", async (call, cmd, args) => {
    const calls = installShell(answer({ ok: null }));
    await call();
    expect(calls).toEqual([{ cmd, args }]);
  });
});

describe("events", () => {
  it("subscribes, dispatches the shell's emits by event name, and unsubscribes", async () => {
    const calls = installShell(async (m) => {
      const { cmd } = JSON.parse(m);
      return JSON.stringify({ ok: cmd === "plugin:event|listen" ? 42 : null });
    });
    const seen: unknown[] = [];
    const stop = await listen<{ width: number }>("qn://resize", (e) => seen.push(e.payload));
    const handler = calls[0].args.handler as number;
    expect(calls[0]).toEqual({ cmd: "plugin:event|listen", args: { event: "qn://resize", handler } });
    const ipc = (globalThis as unknown as { window: Window }).window.__QN_IPC__!;
    expect(typeof ipc.callbacks[handler]).toBe("function");
    ipc.emit("qn://other", { width: 1 });
    ipc.emit("qn://resize", { width: 900 });
    expect(seen).toEqual([{ width: 900 }]);
    await stop();
    expect(calls[1]).toEqual({ cmd: "plugin:event|unlisten", args: { event: "qn://resize", eventId: 42 } });
    ipc.emit("qn://resize", { width: 1000 });
    expect(seen).toHaveLength(1);
  });

  it("drops the handler when the shell refuses the subscription", async () => {
    installShell(answer({ error: "Command plugin:event|listen not allowed by ACL" }));
    await expect(listen("qn://resize", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    const ipc = (globalThis as unknown as { window: Window }).window.__QN_IPC__!;
    expect(Object.keys(ipc.callbacks)).toEqual([]);
  });
});
