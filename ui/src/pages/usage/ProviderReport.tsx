import { useState } from "react";
import { pageApi } from "../../bridge/commands";
import { dayTime } from "../../format/clock";
import type { QuotaCheck } from "../../types";
import { quotaItemFigures } from "./usageFigures";

/** What the account's provider last reported of its quota, and a button to ask again. */
export function ProviderReport({ id, remote }: { id: string; remote: QuotaCheck | null }) {
  const [busy, setBusy] = useState(false);
  // The new report arrives with the frame's next usage reply, not with this call's reply.
  const ask = () => {
    setBusy(true);
    pageApi.checkRemote(id).finally(() => setBusy(false)).catch(() => {});
  };
  return (
    <div className="provider-report">
      <div>
        供应商报告{" "}
        <span className="muted">{remote ? `${dayTime(remote.checked_at)} 查询` : "尚未查询"}</span>{" "}
        <button type="button" className="link-button" disabled={busy} onClick={ask}>
          {busy ? "查询中…" : remote ? "刷新" : "查询"}
        </button>
      </div>
      {remote?.error && <div className="muted small">查询失败：{remote.error}</div>}
      {(remote?.items ?? []).map((item, i) => (
        <div key={i} className="small report-item">
          {item.label}：剩 {quotaItemFigures(item)}
          {item.resets_at && <span className="muted"> · {dayTime(item.resets_at)} 重置</span>}
          {!item.gates_free && <span className="muted"> · 不影响免费模型</span>}
        </div>
      ))}
    </div>
  );
}
