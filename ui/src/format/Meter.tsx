import type { LimitUsage } from "../types";
import { meterParts } from "./meter";

export function Meter({ row, compact = false }: { row: LimitUsage; compact?: boolean }) {
  const m = meterParts(row);
  return (
    <div className={compact ? "meter compact" : "meter"}>
      <div className="meter-line">
        <span>{m.period}</span>
        <span className="meter-figures">{m.figures}</span>
      </div>
      <div className="meter-track">
        <div className={`meter-fill level-${m.level}`} style={{ width: `${m.share}%` }} />
      </div>
    </div>
  );
}
