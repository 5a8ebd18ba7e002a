// Small components every page uses.
import { LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";
import type { Tone } from "../format/labels";

/** The turning circle a button shows while its command has not been answered. */
export function Spinner({ size = 14 }: { size?: number }) {
  return <LoaderCircle size={size} className="spinner" aria-hidden="true" />;
}

export function PageHead({ title, sub, actions }: { title: string; sub?: ReactNode; actions?: ReactNode }) {
  return (
    <header className="page-head">
      <div>
        <h1>{title}</h1>
        {sub !== undefined && sub !== null && sub !== "" && <p className="page-sub">{sub}</p>}
      </div>
      {actions && <div className="page-actions">{actions}</div>}
    </header>
  );
}

export interface SegmentedOption<T extends string> {
  value: T;
  text: string;
  count?: number;
}

export function Segmented<T extends string>({
  label, value, options, onChange,
}: { label: string; value: T; options: SegmentedOption<T>[]; onChange: (v: T) => void }) {
  return (
    <div className="segmented" role="tablist" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="tab"
          aria-selected={o.value === value}
          className={o.value === value ? "seg selected" : "seg"}
          onClick={() => onChange(o.value)}
        >
          {o.text}
          {o.count !== undefined && <span className="seg-count">{o.count}</span>}
        </button>
      ))}
    </div>
  );
}

export function IconButton({
  label, tone = "plain", onClick, children, disabled, busy = false,
}: { label: string; tone?: Tone; onClick: () => void; children: ReactNode; disabled?: boolean; busy?: boolean }) {
  return (
    <button
      type="button"
      className={`icon-button tone-${tone}`}
      title={label}
      aria-label={label}
      aria-busy={busy || undefined}
      onClick={onClick}
      disabled={disabled || busy}
    >
      {busy ? <Spinner size={15} /> : children}
    </button>
  );
}

/**
 * A text button whose action waits on a command: while `busy` it is disabled and shows the spinner in
 * place of its icon, so it can be neither missed nor pressed twice.
 */
export function ActionButton({
  busy, icon, children, className = "button", type = "button", disabled, title, onClick,
}: {
  busy: boolean;
  icon?: ReactNode;
  children: ReactNode;
  className?: string;
  type?: "button" | "submit";
  disabled?: boolean;
  title?: string;
  onClick?: () => void;
}) {
  return (
    <button type={type} className={className} disabled={disabled || busy} aria-busy={busy || undefined} title={title} onClick={onClick}>
      {busy ? <Spinner /> : icon}
      {children}
    </button>
  );
}
