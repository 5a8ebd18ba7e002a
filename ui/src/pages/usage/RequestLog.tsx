// The usage page's table of the latest requests: time, account, model, status and tokens.
import { clockTimeSeconds } from "../../format/clock";
import type { RequestRow } from "../../types";
import { LOG_ROWS, requestStatus } from "./usageFigures";

export function RequestLog({ rows }: { rows: RequestRow[] }) {
  return (
    <table className="request-log">
      <thead>
        <tr>
          <th>时间</th>
          <th>账号</th>
          <th>模型</th>
          <th>状态</th>
          <th className="num">输入</th>
          <th className="num">输出</th>
        </tr>
      </thead>
      <tbody>
        {rows.length === 0 ? (
          <tr>
            <td colSpan={6} className="muted empty-cell">
              还没有请求。在其他工具里接入本机入口后，请求会出现在这里。
            </td>
          </tr>
        ) : (
          rows.slice(0, LOG_ROWS).map((r, i) => {
            const status = requestStatus(r.status);
            return (
              <tr key={i}>
                <td>{clockTimeSeconds(r.ts)}</td>
                <td className="long-name">{r.account_id}</td>
                <td className="mono long-name">{r.model}</td>
                <td className={`status-${status.tone}`}>{status.text}</td>
                <td className="num">{r.prompt_tokens.toLocaleString()}</td>
                <td className="num">{r.completion_tokens.toLocaleString()}</td>
              </tr>
            );
          })
        )}
      </tbody>
    </table>
  );
}
