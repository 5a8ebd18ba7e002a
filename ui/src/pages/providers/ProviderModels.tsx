// A provider's models from the model-square reply: its free and paid lists with prices, the first dozen until expanded.
import { useEffect, useState } from "react";
import { pageApi } from "../../bridge/commands";
import { Segmented } from "../../frame/components";
import { formatPrice, hasPrice } from "../../format/numbers";
import type { SquareProvider } from "../../types";

export const SHOWN_MODELS = 12;

type Category = "usable" | "paid";

function ModelList({ entry }: { entry: SquareProvider }) {
  const usableCount = (entry.free ?? 0) + (entry.quota ?? 0);
  const [category, setCategory] = useState<Category>(usableCount > 0 ? "usable" : "paid");
  const [expanded, setExpanded] = useState(false);
  const models = (entry.models ?? []).filter((m) => (category === "paid" ? m.access === "paid" : m.access !== "paid"));
  const shown = expanded ? models : models.slice(0, SHOWN_MODELS);
  return (
    <div className="provider-models">
      <Segmented
        label="模型类别"
        value={category}
        onChange={(c) => {
          setCategory(c);
          setExpanded(false);
        }}
        options={[
          { value: "usable", text: "免费", count: usableCount },
          { value: "paid", text: "付费", count: entry.paid ?? 0 },
        ]}
      />
      {models.length === 0 ? (
        <p className="muted small">没有这一类模型。</p>
      ) : (
        <ul className="model-lines">
          {shown.map((m, i) => (
            <li key={`${m.model}-${i}`}>
              <span className="mono">{m.model}</span>
              {hasPrice(m.price) && <span className="muted small">{formatPrice(m.price)}</span>}
            </li>
          ))}
        </ul>
      )}
      {!expanded && models.length > SHOWN_MODELS && (
        <button type="button" className="link-button" onClick={() => setExpanded(true)}>
          展开全部 {models.length} 个
        </button>
      )}
      {models.some((m) => hasPrice(m.price)) && (
        <p className="muted small">价格为每百万输入 / 输出 tokens 的美元标价，仅供参考。</p>
      )}
    </div>
  );
}

/** The models a provider offers, from the model-square reply. */
export function ProviderModels({ providerId }: { providerId: string }) {
  const [state, setState] = useState<{ id: string; entry: SquareProvider | null } | null>(null);

  useEffect(() => {
    let current = true;
    setState(null);
    pageApi.modelSquare().then(
      (sq) => current && setState({ id: providerId, entry: sq.providers?.[providerId] ?? null }),
      () => current && setState({ id: providerId, entry: null }),
    );
    return () => {
      current = false;
    };
  }, [providerId]);

  if (!state || state.id !== providerId) return <span className="muted">正在加载…</span>;
  if (!state.entry || !state.entry.total) return <span className="muted">暂无模型列表，欢迎提交。</span>;
  return <ModelList key={providerId} entry={state.entry} />;
}
