import { useCallback, useRef, useState } from "react";

/**
 * One call at a time for an action that waits on a command: `run` starts the call unless the last one
 * has not been answered yet, and `busy` is true until it is. The ref refuses a second click that lands
 * before the page has re-rendered the disabled button.
 */
export function useBusy(): [busy: boolean, run: (call: () => Promise<unknown>) => void] {
  const [busy, setBusy] = useState(false);
  const pending = useRef(false);
  const run = useCallback((call: () => Promise<unknown>) => {
    if (pending.current) return;
    pending.current = true;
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
