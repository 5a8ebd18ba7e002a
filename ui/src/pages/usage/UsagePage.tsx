// The usage page: the last day's figures and hourly chart, each account's limits and provider report, and the request
// log, polled while the page is shown.
import { useEffect, useMemo, useState } from "react";
import { pageApi } from "../../bridge/commands";
import { PageHead, Segmented } from "../../frame/components";
import { dayTime, pauseText } from "../../format/clock";
import { ProviderLogo } from "../../format/Logo";
import { Meter } from "../../format/Meter";
import { formatCount } from "../../format/numbers";
import type { AccountUsage, RequestRow } from "../../types";
import { HourlyChart } from "./HourlyChart";
import { ProviderReport } from "./ProviderReport";
import { RequestLog } from "./RequestLog";
import { emptyHours, isHourlyReply, PAGE_POLL_MS, usageSummary } from "./usageFigures";
import "./usage.css";

export interface UsagePageProps {
  usage: AccountUsage[];
}

export const REQUEST_ROWS = 500;

type View = "limits" | "log";

export function UsagePage({ usage }: UsagePageProps) {
  const [requests, setRequests] = useState<RequestRow[]>([]);
  const [hours, setHours] = useState<number[]>(emptyHours);
  const [view, setView] = useState<View>("limits");

  // The page's own poll lives exactly as long as the page is shown; failures keep the last data.
  useEffect(() => {
    let live = true;
    const poll = () => {
      pageApi.recentRequests(REQUEST_ROWS).then((rows) => live && Array.isArray(rows) && setRequests(rows), () => {});
      pageApi.hourlyUsage().then((counts) => live && isHourlyReply(counts) && setHours(counts), () => {});
    };
    poll();
    const timer = window.setInterval(poll, PAGE_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, []);

  const sum = useMemo(() => usageSummary(usage), [usage]);

  return (
    <div className="page">
      <PageHead title="用量" sub="在这台电脑上记账，按每个供应商的免费额度限量。" />
      <div className="figures">
        <Figure label="近 24 小时请求" value={sum.requests.toLocaleString()} />
        <Figure label="近 24 小时 tokens" value={formatCount(sum.tokens)} />
        <Figure label="接近上限" value={String(sum.nearLimit)} tone={sum.nearLimit > 0 ? "warn" : undefined} />
        <Figure label="暂停中" value={String(sum.paused)} tone={sum.paused > 0 ? "danger" : undefined} />
      </div>
      <HourlyChart counts={hours} />
      <div className="toolbar">
        <Segmented
          label="视图"
          value={view}
          onChange={setView}
          options={[
            { value: "limits", text: "额度进度" },
            { value: "log", text: "请求记录" },
          ]}
        />
      </div>
      {view === "limits" ? <LimitsView usage={usage} /> : <RequestLog rows={requests} />}
    </div>
  );
}

function Figure({ label, value, tone }: { label: string; value: string; tone?: "warn" | "danger" }) {
  return (
    <div className="figure">
      <div className="figure-label">{label}</div>
      <div className={tone ? `figure-value tone-text-${tone}` : "figure-value"}>{value}</div>
    </div>
  );
}

function LimitsView({ usage }: { usage: AccountUsage[] }) {
  if (usage.length === 0) return <p className="empty">还没有账号，添加后这里会显示每个账号的额度进度。</p>;
  return (
    <div className="usage-blocks">
      {usage.map((u) => (
        <section key={u.account_id} className="usage-block" data-account={u.account_id} aria-label={u.label}>
          <div className="usage-block-head">
            <ProviderLogo id={u.account_id} size={36} />
            <span className="account-label">{u.label}</span> <code className="chip mono">{u.account_id}</code>
            {u.blocked_until && <span className="chip tone-danger">{pauseText(u.blocked_until, u.blocked_reason)}</span>}
          </div>
          <div className="muted small">
            近 24 小时 {u.today_requests} 次，{formatCount(u.today_tokens)} tokens
          </div>
          {u.limits.length === 0 && !u.remote && !u.remote_supported && (
            <p className="muted small">这个供应商按积分或余额计量，没法在本机精确计数，以供应商返回为准。</p>
          )}
          {u.limits.map((l, i) => (
            <div key={i} className="usage-limit">
              <Meter row={l} />
              {l.resets_at && <div className="muted small">{dayTime(l.resets_at)} 重置</div>}
            </div>
          ))}
          {(u.remote || u.remote_supported) && <ProviderReport id={u.account_id} remote={u.remote} />}
        </section>
      ))}
    </div>
  );
}
