// Tests of the connect page's texts: masked keys, shell quoting that hostile keys cannot break out of (run in real
// shells), the launch lines, the gateway fields, and the providers with a Claude-style interface.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import type { Catalog, Provider } from "../../types";
import { claudeProviders, claudeProvidersNote } from "./claudeProviders";
import { gatewayBase, launchLines, maskIn, maskKey, portFieldText, posixQuote, powerShellQuote } from "./launch";

// Keys a user may type as a custom local key, each trying to break out of its quotes.
const hostileKeys = [
  "plain-key-123",
  "it's-a-key",
  "'; touch /tmp/pwned; '",
  "$(touch /tmp/pwned)",
  "`touch /tmp/pwned`",
  "${HOME}$PATH",
  '"; Remove-Item -Recurse C:\\; "',
  "$env:USERPROFILE",
  "a\u2019; calc; \u2018b",
  "\\'\\\\'",
  "x\\'; touch /tmp/pwned; echo '",
  "line\nbreak; id",
  "!!history!",
];

describe("maskKey", () => {
  it.each([
    ["", ""],
    ["short", "•••••"],
    ["123456789012", "••••••••••••"],
    ["1234567890123", "1234567…0123"],
    ["qn-0123456789abcdef0123456789abcdef0123", "qn-0123…0123"],
    ["密钥密钥密钥密钥密钥密钥密钥", "密钥密钥密钥密…密钥密钥"],
  ])("%j → %j", (key, masked) => expect(maskKey(key)).toBe(masked));

  it("masks every occurrence of the secret and nothing without one", () => {
    expect(maskIn("a=SECRET-VALUE-1; b=SECRET-VALUE-1", "SECRET-VALUE-1")).toBe("a=SECRET-…UE-1; b=SECRET-…UE-1");
    expect(maskIn("value", "")).toBe("value");
    expect(maskIn("value", undefined)).toBe("value");
  });
});

describe("shell quoting", () => {
  it.each([
    ["abc", "'abc'", "'abc'"],
    ["it's", "'it''s'", "'it'\\''s'"],
    ["$x`y`", "'$x`y`'", "'$x`y`'"],
    ["a\u2019b", "'a\u2019\u2019b'", "'a\u2019b'"],
    ["a\\b", "'a\\b'", "'a'\\\\'b'"],
    ["", "''", "''"],
  ])("%j", (value, ps, posix) => {
    expect(powerShellQuote(value)).toBe(ps);
    expect(posixQuote(value)).toBe(posix);
  });

  const shells = ["/bin/sh", "/usr/bin/bash"].flatMap((sh) => hostileKeys.map((key) => [sh, key]));
  it.each(shells)("%s reads %j back unchanged and runs nothing", (sh, key) => {
    const script = `${launchLines("posix", "http://127.0.0.1:17890", key).replace(/\nclaude$/, "")}\nprintf %s "$ANTHROPIC_AUTH_TOKEN"`;
    // stdin from /dev/null: on a socket bash would read ~/.bashrc first
    const out = execFileSync(sh, ["-c", script], { encoding: "utf8", env: { PATH: "/nonexistent" }, stdio: ["ignore", "pipe", "pipe"] });
    expect(out).toBe(key);
  });

  it.each(hostileKeys)("no backslash stands inside the POSIX quotes of %j (fish reads escapes there)", (key) => {
    const quoted = posixQuote(key);
    const insideQuotes = quoted.split(/'(?:\\['\\]')?/).filter((_, i) => i % 2 === 1);
    expect(insideQuotes.join("")).not.toContain("\\");
    expect(quoted.replace(/'\\(['\\])'/g, "$1").slice(1, -1)).toBe(key);
  });

  it.each(hostileKeys)("every PowerShell quote inside %j is doubled", (key) => {
    const script = launchLines("powershell", "http://127.0.0.1:17890", key);
    const open = "\n$env:ANTHROPIC_AUTH_TOKEN='";
    const close = "'\n$env:ANTHROPIC_MODEL='auto'";
    const inner = script.slice(script.indexOf(open) + open.length, script.indexOf(close));
    // Inside the quotes a quote character only ever comes as a doubled pair, read back as one.
    const undoubled = inner.replace(/(['\u2018\u2019\u201a\u201b])\1/g, "");
    expect(undoubled).not.toMatch(/['\u2018\u2019\u201a\u201b]/);
    expect(inner.replace(/(['\u2018\u2019\u201a\u201b])\1/g, "$1")).toBe(key);
  });

  it("writes the five lines in order for each shell", () => {
    expect(launchLines("powershell", "http://127.0.0.1:17890", "qn-abc").split("\n")).toEqual([
      "$env:ANTHROPIC_BASE_URL='http://127.0.0.1:17890'",
      "$env:ANTHROPIC_AUTH_TOKEN='qn-abc'",
      "$env:ANTHROPIC_MODEL='auto'",
      "$env:ANTHROPIC_DEFAULT_HAIKU_MODEL='auto'",
      "claude",
    ]);
    expect(launchLines("posix", "http://127.0.0.1:17890", "qn-abc").split("\n")).toEqual([
      "export ANTHROPIC_BASE_URL='http://127.0.0.1:17890'",
      "export ANTHROPIC_AUTH_TOKEN='qn-abc'",
      "export ANTHROPIC_MODEL='auto'",
      "export ANTHROPIC_DEFAULT_HAIKU_MODEL='auto'",
      "claude",
    ]);
  });
});

describe("gateway fields", () => {
  it.each([
    [{ base_url: "http://127.0.0.1:17890", port: 17890 }, "http://127.0.0.1:17890"],
    [{ base_url: null, port: 18000 }, "http://127.0.0.1:18000"],
    [{ base_url: "http://127.0.0.1:40123", port: 0 }, "http://127.0.0.1:40123"],
  ])("base %#", (gw, base) => expect(gatewayBase(gw)).toBe(base));

  it.each([
    ["17890", "17890"],
    ["1a2b3", "123"],
    ["1234567", "12345"],
    ["", ""],
    ["-80", "80"],
  ])("port field %j → %j", (input, text) => expect(portFieldText(input)).toBe(text));
});

describe("claudeProviders", () => {
  const p = (id: string, name: string, anthropic: string | null, usable = true): Provider =>
    ({ id, name, name_zh: null, api_usable: usable, api: { anthropic_base_url: anthropic } }) as unknown as Provider;
  const catalog = {
    providers: [
      p("z", "Zeta", "https://z.test/anthropic"),
      p("a", "Alpha", "https://a.test/anthropic"),
      p("m", "Mid", "https://m.test/anthropic"),
      p("none", "None", null),
      p("empty", "Empty", ""),
      p("web", "Web", "https://w.test", false),
    ],
  } as Catalog;

  it("keeps usable providers with an Anthropic address, the user's own first, then by name", () => {
    const list = claudeProviders(catalog, [{ provider_id: "z" }] as never);
    expect(list.map((x) => x.id)).toEqual(["z", "a", "m"]);
    expect(claudeProviders(null, [])).toEqual([]);
  });

  it.each([
    [0, ""],
    [2, "（目录里有 2 家：P1、P2）"],
    [8, "（目录里有 8 家：P1、P2、P3、P4、P5、P6、P7、P8）"],
    [9, "（目录里有 9 家：P1、P2、P3、P4、P5、P6、P7、P8 等）"],
  ])("note of %i providers", (n, note) => {
    const list = Array.from({ length: n }, (_, i) => p(`p${i + 1}`, `P${i + 1}`, "https://x"));
    expect(claudeProvidersNote(list)).toBe(note);
  });
});
