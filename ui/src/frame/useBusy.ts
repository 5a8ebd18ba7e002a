import { useCallback, useEffect, useRef, useState } from "react";

/**
 * One call at a time for an action that waits on a command: `run` starts the call unless the last one
 * has not been answered yet, and `busy` is true until it is. The ref refuses a second click that lands
 * before the page has re-rendered the disabled button.
 *
 * A button that turns disabled drops the keyboard focus to the page, and a keyboard user would have to
 * find their place again after every action: when the call ends and nothing else took the focus meanwhile,
 * it goes back to the control that held it when the call began (see `focusTarget`).
 */
// Where the focus goes back to: the control itself, or, when it stays disabled (nothing left to apply, a
// resend countdown), the field it acts on, the nearest input before it. Nothing when it has left the page.
function focusTarget(control: HTMLElement): HTMLElement | null {
  if (!control.isConnected) return null;
  if (!(control instanceof HTMLButtonElement && control.disabled)) return control;
  let previous = control.previousElementSibling;
  while (previous && !(previous instanceof HTMLInputElement)) previous = previous.previousElementSibling;
  return previous instanceof HTMLInputElement && !previous.disabled ? previous : null;
}

export function useBusy(): [busy: boolean, run: (call: () => Promise<unknown>) => void] {
  const [busy, setBusy] = useState(false);
  const pending = useRef(false);
  const focused = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (busy) return;
    const control = focused.current;
    focused.current = null;
    const lost = document.activeElement === null || document.activeElement === document.body;
    const target = control && lost ? focusTarget(control) : null;
    if (target) target.focus();
  }, [busy]);
  const run = useCallback((call: () => Promise<unknown>) => {
    if (pending.current) return;
    pending.current = true;
    const active = document.activeElement;
    focused.current = active instanceof HTMLElement && active !== document.body ? active : null;
    setBusy(true);
    const done = () => {
      pending.current = false;
      setBusy(false);
    };
    let started: Promise<unknown>;
    try {
      started = call();
    } catch (e) {
      started = Promise.reject(e);
    }
    started.then(done, done);
  }, []);
  return [busy, run];
}
