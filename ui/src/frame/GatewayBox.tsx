// The gateway's box at the foot of the sidebar: whether it runs, and its address to copy.
import { Copy } from "lucide-react";
import type { GatewayInfo } from "../types";
import type { Notify } from "./context";

export function gatewayStatusText(gw: GatewayInfo | null): string {
  if (gw?.running) return "本机入口运行中";
  if (gw?.error) return "端口被占用";
  return "本机入口未启动";
}

export function GatewayBox({ gw, notify }: { gw: GatewayInfo | null; notify: Notify }) {
  const copy = () => {
    if (!gw?.base_url) return;
    navigator.clipboard.writeText(`${gw.base_url}/v1`).then(
      () => notify(true, "已复制 OpenAI Base URL"),
      () => {},
    );
  };
  return (
    <div className="gateway-box">
      <div className="gateway-status">
        <span className={gw?.running ? "dot lit" : "dot"} aria-hidden="true" />
        <span>{gatewayStatusText(gw)}</span>
      </div>
      {gw?.base_url && (
        <button type="button" className="gateway-url mono" title="复制 Base URL" onClick={copy}>
          <span>{gw.base_url.replace("http://", "")}</span>
          <Copy size={13} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
