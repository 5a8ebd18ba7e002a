// The toast of success and error messages: the hook that shows one and the component that draws it.
import { CircleCheck, TriangleAlert } from "lucide-react";
import { useCallback, useState } from "react";
import { createPortal } from "react-dom";
import type { Notify } from "./context";

export const TOAST_MS = 4500;

interface ToastState {
  ok: boolean;
  text: string;
}

/**
 * One toast for success and error messages. A new message replaces the shown one; every message
 * starts its own timer, which clears whatever toast is showing when it fires.
 */
export function useToast(): [ToastState | null, Notify] {
  const [toast, setToast] = useState<ToastState | null>(null);
  const notify = useCallback<Notify>((ok, text) => {
    setToast({ ok, text });
    window.setTimeout(() => setToast(null), TOAST_MS);
  }, []);
  return [toast, notify];
}

export function Toast({ toast }: { toast: ToastState | null }) {
  if (!toast) return null;
  const Icon = toast.ok ? CircleCheck : TriangleAlert;
  // Straight under the body, so that an open modal dialog does not hide it from assistive technology.
  return createPortal(
    <div className={toast.ok ? "toast ok" : "toast error"} role="status">
      <Icon size={16} aria-hidden="true" />
      <span>{toast.text}</span>
    </div>,
    document.body,
  );
}
