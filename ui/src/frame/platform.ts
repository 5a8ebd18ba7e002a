/** Whether the page runs on macOS, where the system draws the window buttons. */
export function isMac(): boolean {
  if (typeof navigator === "undefined") return false;
  return /mac/i.test(navigator.platform || navigator.userAgent || "");
}
