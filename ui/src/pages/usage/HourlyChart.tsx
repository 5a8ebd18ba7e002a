// The usage page's chart of the last 24 hours' requests, one column per hour.
import { hourColumns } from "./usageFigures";

export function HourlyChart({ counts }: { counts: number[] }) {
  const columns = hourColumns(counts, Date.now());
  return (
    <div className="hourly">
      <div className="hourly-bars" role="img" aria-label="近 24 小时每小时请求数">
        {columns.map((c, i) => (
          <div key={i} className={c.current ? "hourly-column current" : "hourly-column"} title={c.tip}>
            <div className="hourly-bar" style={{ height: `${c.height}%` }} />
          </div>
        ))}
      </div>
      <div className="hourly-axis muted small">
        <span>24 小时前</span>
        <span>12 小时前</span>
        <span>现在</span>
      </div>
    </div>
  );
}
