// Small components every page uses.
import type { ReactNode } from "react";
import type { Tone } from "../format/labels";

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
  label, tone = "plain", onClick, children, disabled,
}: { label: string; tone?: Tone; onClick: () => void; children: ReactNode; disabled?: boolean }) {
  return (
    <button type="button" className={`icon-button tone-${tone}`} title={label} aria-label={label} onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}
