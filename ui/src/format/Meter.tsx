// The usage bar of one local limit: its period, its figures and a fill coloured by level.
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
