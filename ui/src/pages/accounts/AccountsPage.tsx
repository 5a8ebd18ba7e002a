// The accounts page: the list of accounts with their pauses and usage bars, and each account's test, switch, margin,
// order and removal.
import { ChevronDown, KeyRound, Plus, Trash2, Zap } from "lucide-react";
import { useState } from "react";
import { errorText, pageApi } from "../../bridge/commands";
import type { Notify } from "../../frame/context";
import { ActionButton, IconButton, PageHead } from "../../frame/components";
import { useBusy } from "../../frame/useBusy";
import { pauseUntilText } from "../../format/clock";
import { ProviderLogo } from "../../format/Logo";
import { Meter } from "../../format/Meter";
import type { Account, AccountUsage } from "../../types";
import {
  deleteQuestion, marginOptions, modelCountText, modelPreview, suffixNote, usageOf,
} from "./accountRows";
import "./accounts.css";

export interface AccountsPageProps {
  accounts: Account[];
  usage: AccountUsage[];
  onChange: () => void;
  notify: Notify;
  onBrowse: () => void;
}

export function AccountsPage({ accounts, usage, onChange, notify, onBrowse }: AccountsPageProps) {
  const [open, setOpen] = useState<string | null>(null);
  const toggle = (id: string) => setOpen((cur) => (cur === id ? null : id));
  // Changes show nothing when they fail: the list keeps its last loaded state.
  const change = (call: Promise<unknown>) => call.then(() => onChange(), () => {});

  const test = (id: string) =>
    pageApi.testAccount(id).then(
      (text) => {
        notify(true, String(text));
        onChange();
      },
      (e) => notify(false, errorText(e)),
    );

  return (
    <div className="page">
      <PageHead
        title="我的账号"
        sub="Key 保存在系统钥匙串里，这里只记录账号和用量。"
        actions={
          <button type="button" className="button primary" onClick={onBrowse}>
            <Plus size={14} aria-hidden="true" /> 添加账号
          </button>
        }
      />
      {accounts.length === 0 ? (
        <div className="empty-state">
          <KeyRound size={34} aria-hidden="true" />
          <h2>还没有账号</h2>
          <p className="muted">在“供应商”里一键开通 OpenRouter，或者去供应商注册后粘贴 Key。</p>
          <button type="button" className="button primary" onClick={onBrowse}>
            浏览供应商
          </button>
        </div>
      ) : (
        <ul className="account-list">
          {accounts.map((a) => (
            <AccountRow
              key={a.id}
              account={a}
              usage={usageOf(usage, a.id)}
              open={open === a.id}
              onToggle={() => toggle(a.id)}
              onTest={() => test(a.id)}
              onEnabled={(enabled) => change(pageApi.setEnabled(a.id, enabled))}
              onMargin={(margin) => change(pageApi.setMargin(a.id, margin))}
              onMove={(delta) => change(pageApi.moveAccount(a.id, delta))}
              onRemove={() =>
                window.confirm(deleteQuestion(a)) ? change(pageApi.removeAccount(a.id)) : Promise.resolve()
              }
            />
          ))}
        </ul>
      )}
    </div>
  );
}

interface RowProps {
  account: Account;
  usage: AccountUsage | undefined;
  open: boolean;
  onToggle: () => void;
  onTest: () => Promise<unknown>;
  onEnabled: (enabled: boolean) => Promise<unknown>;
  onMargin: (margin: number) => Promise<unknown>;
  onMove: (delta: number) => Promise<unknown>;
  onRemove: () => Promise<unknown>;
}

function AccountRow({ account: a, usage, open, onToggle, onTest, onEnabled, onMargin, onMove, onRemove }: RowProps) {
  const [testing, runTest] = useBusy();
  // One change of the row at a time: its controls wait for the reply to the last one.
  const [changing, runChange] = useBusy();
  const classes = ["account-item"];
  if (open) classes.push("open");
  if (!a.enabled) classes.push("disabled");
  const limits = usage?.limits ?? [];
  return (
    <li className={classes.join(" ")} data-account={a.id}>
      <div className="account-row" onClick={onToggle}>
        <div className="account-body">
          <ProviderLogo id={a.provider_id} />
          <div className="account-names">
            <div className="account-title">
              <span className="account-label">{a.label}</span>
              <code className="chip mono">{a.id}</code>
              {usage?.blocked_until && (
                <span className="chip tone-danger" title={usage.blocked_reason ?? undefined}>
                  {pauseUntilText(usage.blocked_until)}
                </span>
              )}
              {!a.enabled && <span className="chip">已停用</span>}
            </div>
            <div className="muted small ellipsis">
              <span className="mono">{a.base_url}</span> · {modelCountText(a.models)}
              {suffixNote(a.model_suffix)}
            </div>
          </div>
          <div className="account-meters">
            {limits.length > 0 ? (
              limits.slice(0, 2).map((l, i) => <Meter key={i} row={l} compact />)
            ) : (
              <span className="muted small">按供应商计量</span>
            )}
          </div>
        </div>
        <div className="account-actions" onClick={(e) => e.stopPropagation()}>
          <IconButton label="测试连接" busy={testing} onClick={() => runTest(onTest)}>
            <Zap size={15} />
          </IconButton>
          <label className="switch toggle" title={a.enabled ? "停用这个账号" : "启用这个账号"}>
            <input
              type="checkbox"
              aria-label="启用"
              checked={a.enabled}
              disabled={changing}
              onChange={(e) => {
                const enabled = e.target.checked;
                runChange(() => onEnabled(enabled));
              }}
            />
          </label>
          <IconButton label={open ? "收起" : "设置"} onClick={onToggle}>
            <ChevronDown size={15} className={open ? "flipped" : undefined} />
          </IconButton>
        </div>
      </div>
      {open && (
        <AccountDetail
          account={a}
          changing={changing}
          onMargin={(margin) => runChange(() => onMargin(margin))}
          onMove={(delta) => runChange(() => onMove(delta))}
          onRemove={() => runChange(onRemove)}
        />
      )}
    </li>
  );
}

interface DetailProps {
  account: Account;
  changing: boolean;
  onMargin: (margin: number) => void;
  onMove: (delta: number) => void;
  onRemove: () => void;
}

function AccountDetail({ account: a, changing, onMargin, onMove, onRemove }: DetailProps) {
  return (
    <div className="account-detail">
      <dl className="facts">
        <dt>本地上限</dt>
        <dd>
          用到免费额度的{" "}
          <select
            aria-label="本地上限"
            value={String(a.margin)}
            disabled={changing}
            onChange={(e) => onMargin(Number(e.target.value))}
          >
            {marginOptions(a.margin).map((o) => (
              <option key={o.value} value={String(o.value)}>
                {o.text}
              </option>
            ))}
          </select>{" "}
          就停，留出余量
        </dd>
        <dt>模型名</dt>
        <dd className="mono">{a.id}/&lt;供应商上的模型名&gt;</dd>
        <dt>使用顺序</dt>
        <dd>
          多个账号都有同一个模型时，按列表顺序使用，前一个用完自动换下一个。
          <span className="order-buttons">
            <button type="button" className="button small-button" disabled={changing} onClick={() => onMove(-1)}>
              上移
            </button>
            <button type="button" className="button small-button" disabled={changing} onClick={() => onMove(1)}>
              下移
            </button>
          </span>
        </dd>
        <dt>模型</dt>
        <dd>
          {a.models.length > 0 ? (
            <span className="mono small model-preview">{modelPreview(a.models)}</span>
          ) : (
            <span className="muted">还没有获取，点右上方的“测试连接”获取</span>
          )}
        </dd>
        <dt>添加时间</dt>
        <dd>{new Date(a.added_at).toLocaleString()}</dd>
      </dl>
      <div className="detail-foot">
        <ActionButton busy={changing} className="button danger" icon={<Trash2 size={14} aria-hidden="true" />} onClick={onRemove}>
          删除账号
        </ActionButton>
      </div>
    </div>
  );
}
