// The connect page: the gateway's port and local key, what to fill in tools for either interface, and the models "auto"
// walks and each account serves.
import { RefreshCw, TriangleAlert } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, pageApi } from "../../bridge/commands";
import type { Notify } from "../../frame/context";
import { ActionButton, PageHead, Segmented } from "../../frame/components";
import { useBusy } from "../../frame/useBusy";
import type { Account, Catalog, GatewayInfo, ModelAccounts } from "../../types";
import { claudeProviders, claudeProvidersNote } from "./claudeProviders";
import { CopyRow } from "./CopyRow";
import { gatewayBase, launchLines, MODEL_NAME, portFieldText, powerShellQuote } from "./launch";
import "./connect.css";

export interface ConnectPageProps {
  accounts: Account[];
  catalog: Catalog | null;
  gw: GatewayInfo | null;
  onGw: (gw: GatewayInfo) => void;
  notify: Notify;
}

type Tab = "openai" | "claude";

export function ConnectPage({ accounts, catalog, gw, onGw, notify }: ConnectPageProps) {
  const [routed, setRouted] = useState<ModelAccounts[]>([]);
  const [served, setServed] = useState<ModelAccounts[]>([]);
  const [tab, setTab] = useState<Tab>("openai");

  // Both model lists follow every change of the account list.
  useEffect(() => {
    pageApi.models().then((m) => Array.isArray(m) && setServed(m), () => {});
    pageApi.routedModels().then((m) => Array.isArray(m) && setRouted(m), () => {});
  }, [accounts]);

  const claude = useMemo(() => claudeProviders(catalog, accounts), [catalog, accounts]);

  if (!gw) return null;
  const base = gatewayBase(gw);
  const key = gw.api_key;

  const copyModel = (id: string) => {
    navigator.clipboard.writeText(id).then(() => notify(true, `已复制 ${id}`), () => {});
  };
  const copyPosix = () => {
    navigator.clipboard.writeText(launchLines("posix", base, key)).then(
      () => notify(true, "已复制 macOS / Linux 命令"),
      () => {},
    );
  };

  return (
    <div className="page">
      <PageHead title="接入工具" sub="其他工具通过本机入口使用你的免费额度，OpenAI 和 Claude 两种接口都支持。" />
      {gw.error && (
        <div className="notice danger" role="alert">
          <TriangleAlert size={16} aria-hidden="true" />
          <span>{gw.error}</span>
        </div>
      )}
      <section className="panel" aria-label="本机入口">
        <h2>本机入口</h2>
        <PortRow gw={gw} onGw={onGw} notify={notify} />
        <KeyRow gw={gw} onGw={onGw} notify={notify} />
      </section>

      <section className="panel" aria-label="在工具里填写">
        <h2>在工具里填写</h2>
        <Segmented
          label="接口类型"
          value={tab}
          onChange={setTab}
          options={[
            { value: "openai", text: "OpenAI 接口" },
            { value: "claude", text: "Claude 接口" },
          ]}
        />
        {tab === "openai" ? (
          <>
            <CopyRow label="Base URL" value={`${base}/v1`} hint="Cherry Studio、Cline、OpenAI SDK 等" notify={notify} />
            <CopyRow label="API Key" value={key} secret={key} notify={notify} />
            <CopyRow
              label="模型名"
              value={MODEL_NAME}
              hint="auto 由Rariruzadidav 自动选模型；也可以填下方列表里的具体模型"
              notify={notify}
            />
          </>
        ) : (
          <>
            <CopyRow label="Base URL" value={base} hint="Claude Code、Anthropic SDK 等；不带 /v1" notify={notify} />
            <CopyRow label="API Key" value={key} secret={key} hint="填在 ANTHROPIC_AUTH_TOKEN 或 x-api-key" notify={notify} />
            <CopyRow
              label="Claude Code"
              value={launchLines("powershell", base, key)}
              secret={powerShellQuote(key).slice(1, -1)}
              hint="PowerShell 里粘贴运行；macOS / Linux 用右侧按钮复制"
              notify={notify}
              extra={
                <button type="button" className="button" onClick={copyPosix}>
                  macOS / Linux
                </button>
              }
            />
            <p className="muted small panel-note">
              Rariruzadidav 只做转发，不转换格式：Claude 接口的请求只会发给提供原生 Claude 接口的供应商
              {claudeProvidersNote(claude)}
              。所选模型的供应商没有 Claude 接口时会直接报错，请改用 OpenAI 接口。
            </p>
          </>
        )}
      </section>

      <section className="panel" aria-label="自动选择（auto）">
        <h2>
          自动选择（auto） <span className="muted">{routed.length}</span>
        </h2>
        <p className="muted small panel-note">
          模型名填 <code>auto</code>{" "}
          时，按下面的顺序选用你的账号能用的免费模型（质量高的在前），并跳过不支持本次请求所需功能（工具调用、图片）的模型。某家到了上限、被限流、Key
          失效或暂时出错，就自动换下一家。实际使用的账号和模型写在响应头 <code>x-quenlor-served-by</code>
          ，也可以在“用量”里看。填这里的模型名（如 DeepSeek V4.1 Flash）则只用这个模型，但会在有它的各家之间自动切换。
        </p>
        {routed.length === 0 ? (
          <p className="muted">还没有可自动选用的免费模型。先在“我的账号”添加 Key，再点“测试连接”。</p>
        ) : (
          <ol className="model-buttons routed">
            {routed.map((m, i) => (
              <li key={`${m.id}-${i}`}>
                <button type="button" className="model-copy" title="点击复制模型名" onClick={() => copyModel(m.id)}>
                  <span>{m.id}</span> <span className="muted small">{m.accounts.join("、")}</span>
                </button>
              </li>
            ))}
          </ol>
        )}
      </section>

      <section className="panel" aria-label="各平台原始模型名">
        <h2>
          各平台原始模型名 <span className="muted">{served.length}</span>
        </h2>
        <p className="muted small panel-note">
          也可以直接用供应商自己的模型名。多个账号都有同一个模型时，按“我的账号”里的顺序使用，前一个到上限或被供应商限流就自动换下一个。想固定用某个账号，模型名写成{" "}
          <code>账号/模型名</code>。
        </p>
        {served.length === 0 ? (
          <p className="muted">还没有可用模型。先添加账号，再在“我的账号”里点“测试连接”获取模型列表。</p>
        ) : (
          <ul className="model-buttons served">
            {served.map((m, i) => (
              <li key={`${m.id}-${i}`}>
                <button type="button" className="model-copy" title="点击复制模型名" onClick={() => copyModel(m.id)}>
                  <span className="mono">{m.id}</span> <span className="muted small">{m.accounts.join("、")}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

interface GwProps {
  gw: GatewayInfo;
  onGw: (gw: GatewayInfo) => void;
  notify: Notify;
}

function PortRow({ gw, onGw, notify }: GwProps) {
  const [field, setField] = useState(String(gw.port));
  const [busy, run] = useBusy();
  useEffect(() => setField(String(gw.port)), [gw.port]);

  const apply = () => {
    const requested = field;
    run(() =>
      pageApi.setPort(Number(requested || 0)).then(
        (info) => {
          onGw(info);
          notify(true, `本机入口已切换到端口 ${requested}`);
        },
        (e) => {
          notify(false, errorText(e));
          // A port that could not be bound has stopped the gateway: show that, not the status from before.
          pageApi.gateway().then(onGw, () => undefined);
        },
      ),
    );
  };

  const unchanged = field === String(gw.port) && gw.running;
  return (
    <div className="setting-row">
      <label className="setting-label" htmlFor="qn-port">
        端口
      </label>
      <div className="setting-main">
        <div className="port-line">
          <span className="muted mono">127.0.0.1:</span>
          <input
            id="qn-port"
            className="mono port-input"
            inputMode="numeric"
            value={field}
            onChange={(e) => setField(portFieldText(e.target.value))}
          />
          <ActionButton busy={busy} disabled={unchanged} onClick={apply}>
            应用
          </ActionButton>
        </div>
        <div className="muted small">只监听本机，局域网和外网都访问不到。改端口后，已接入的工具也要跟着改。</div>
      </div>
    </div>
  );
}

function KeyRow({ gw, onGw, notify }: GwProps) {
  const [editing, setEditing] = useState<string | null>(null);
  const [regenerating, runRegenerate] = useBusy();
  const [saving, runSave] = useBusy();
  const input = useRef<HTMLInputElement>(null);
  const isEditing = editing !== null;
  useEffect(() => {
    if (isEditing) input.current?.focus();
  }, [isEditing]);

  const regenerate = () =>
    runRegenerate(() =>
      pageApi.setApiKey(null).then(
        (info) => {
          onGw(info);
          notify(true, "已生成新的 API Key");
        },
        () => {},
      ),
    );
  const askRegenerate = () => {
    if (window.confirm("重新生成后，已接入的工具需要换成新的 Key。继续？")) regenerate();
  };

  // The text goes as typed: the native side trims it, refuses a short key and answers an empty one
  // with a newly generated key.
  const save = () => {
    const text = editing ?? "";
    runSave(() =>
      pageApi.setApiKey(text).then(
        (info) => {
          onGw(info);
          setEditing(null);
          notify(true, "API Key 已更新");
        },
        (e) => notify(false, errorText(e)),
      ),
    );
  };

  if (editing !== null) {
    return (
      <form
        className="setting-row"
        onSubmit={(e) => {
          e.preventDefault();
          save();
        }}
      >
        <label className="setting-label" htmlFor="qn-key">
          API Key
        </label>
        <div className="setting-main">
          <div className="port-line">
            <input
              id="qn-key"
              ref={input}
              className="mono key-input"
              autoComplete="off"
              spellCheck={false}
              value={editing}
              onChange={(e) => setEditing(e.target.value)}
            />
            <button type="button" className="button" onClick={() => setEditing(null)}>
              取消
            </button>
            <ActionButton type="submit" busy={saving} className="button primary">
              保存
            </ActionButton>
          </div>
          <div className="muted small">至少 8 个字符</div>
        </div>
      </form>
    );
  }
  return (
    <CopyRow
      label="API Key"
      value={gw.api_key}
      secret={gw.api_key}
      hint="首次启动时随机生成，工具里填它才能访问本机入口"
      notify={notify}
      extra={
        <>
          <button type="button" className="button" onClick={() => setEditing(gw.api_key)}>
            自定义
          </button>
          <ActionButton busy={regenerating} icon={<RefreshCw size={14} aria-hidden="true" />} onClick={askRegenerate}>
            重新生成
          </ActionButton>
        </>
      }
    />
  );
}
