// A labelled value with its copy button, a secret part masked until revealed, and a short mark after each copy.
import { Check, Copy, Eye, EyeOff } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import type { Notify } from "../../frame/context";
import { maskIn } from "./launch";

export const COPIED_MS = 1500;

export interface CopyRowProps {
  label: string;
  value: string;
  hint?: ReactNode;
  /** Text to show masked inside the value until the row is revealed. */
  secret?: string;
  extra?: ReactNode;
  notify: Notify;
}

export function CopyRow({ label, value, hint, secret, extra, notify }: CopyRowProps) {
  const [revealed, setRevealed] = useState(false);
  // Each copy counts anew: the mark stays for COPIED_MS after the latest one.
  const [copies, setCopies] = useState(0);
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (copies === 0) return;
    setCopied(true);
    const timer = window.setTimeout(() => setCopied(false), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copies]);

  const copy = () => {
    navigator.clipboard.writeText(value).then(
      () => {
        notify(true, `已复制${label}`);
        setCopies((n) => n + 1);
      },
      () => {},
    );
  };

  const shown = secret !== undefined && !revealed ? maskIn(value, secret) : value;
  return (
    <div className="copy-row" data-row={label}>
      <div className="copy-label">{label}</div>
      <div className="copy-main">
        <div className="copy-line">
          <pre className="code-box mono">{shown}</pre>
          <div className="copy-buttons">
            {secret !== undefined && (
              <button type="button" className="button" onClick={() => setRevealed((r) => !r)}>
                {revealed ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
                {revealed ? "隐藏" : "显示"}
              </button>
            )}
            {extra}
            <button type="button" className="button" onClick={copy}>
              {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
              {copied ? "已复制" : "复制"}
            </button>
          </div>
        </div>
        {hint && <div className="muted small">{hint}</div>}
      </div>
    </div>
  );
}
