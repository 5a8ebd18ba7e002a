// The key's masked form and the launch lines of a Claude-style command-line client.

/** A key as shown: longer than 12 characters its first 7, "…" and its last 4; else one "•" each. */
export function maskKey(key: string): string {
  const chars = Array.from(key);
  if (chars.length > 12) return `${chars.slice(0, 7).join("")}…${chars.slice(-4).join("")}`;
  return "•".repeat(chars.length);
}

/** The value with every occurrence of the secret in its masked form. */
export function maskIn(value: string, secret: string | null | undefined): string {
  if (!secret) return value;
  return value.split(secret).join(maskKey(secret));
}

// PowerShell ends a single-quoted string at any of these, and reads each one doubled as itself.
const POWERSHELL_QUOTES = /['\u2018\u2019\u201a\u201b]/g;

/** A PowerShell single-quoted string: nothing in it is expanded or run. */
export function powerShellQuote(value: string): string {
  return `'${value.replace(POWERSHELL_QUOTES, (q) => q + q)}'`;
}

/**
 * A POSIX-shell single-quoted string: a quote inside is closed, escaped and reopened ('\''). A
 * backslash is written the same way ('\\'), so none stands inside the quotes, where fish would
 * read \' as a quote that does not end the string.
 */
export function posixQuote(value: string): string {
  return `'${value.replace(/['\\]/g, (c) => `'\\${c}'`)}'`;
}

export type Shell = "powershell" | "posix";

export const LAUNCH_COMMAND = "claude";
export const MODEL_NAME = "auto";

/** The four variables and the client's start, one per line, every value quoted for the shell. */
export function launchLines(shell: Shell, base: string, key: string): string {
  const vars: [string, string][] = [
    ["ANTHROPIC_BASE_URL", base],
    ["ANTHROPIC_AUTH_TOKEN", key],
    ["ANTHROPIC_MODEL", MODEL_NAME],
    ["ANTHROPIC_DEFAULT_HAIKU_MODEL", MODEL_NAME],
  ];
  const lines = vars.map(([name, value]) =>
    shell === "powershell" ? `$env:${name}=${powerShellQuote(value)}` : `export ${name}=${posixQuote(value)}`,
  );
  lines.push(LAUNCH_COMMAND);
  return lines.join("\n");
}

/** The gateway's address: the listening one, else the stored port's. */
export function gatewayBase(gw: { base_url: string | null; port: number }): string {
  return gw.base_url ? gw.base_url : `http://127.0.0.1:${gw.port}`;
}

/** The port field keeps only digits, at most five. */
export function portFieldText(input: string): string {
  return input.replace(/\D/g, "").slice(0, 5);
}
