// The dialog of one model of the model square: its facts and tags, and each provider offering it with its quota or
// price and a copy or sign-up button.
import * as Dialog from "@radix-ui/react-dialog";
import { Copy, X } from "lucide-react";
import { openLink } from "../../bridge/commands";
import { useOpenSubmission, type Notify } from "../../frame/context";
import { IconButton } from "../../frame/components";
import { useFocusReturn } from "../../frame/useFocusReturn";
import { accessLabel } from "../../format/labels";
import { ModelLogo, ProviderLogo } from "../../format/Logo";
import { modelTags } from "../../format/models";
import { formatPrice, hasPrice } from "../../format/numbers";
import { pickQuota, quotaBrief } from "../../format/quota";
import { Tag } from "../../format/Tag";
import type { Catalog, Offer, SquareModel } from "../../types";
import { findProvider, providerLabel } from "./shared";

const modalityLabels: Record<string, string> = { text: "文本", image: "图片", video: "视频", audio: "音频", file: "文件" };

export const HUGGING_FACE = "https://huggingface.co/";

function offerNote(offer: Offer, catalog: Catalog | null): string {
  const parts: string[] = [];
  const provider = findProvider(catalog, offer.provider);
  if (offer.access !== "paid" && provider && provider.quotas.length > 0) {
    const q = pickQuota(provider, offer.access);
    if (q) parts.push(quotaBrief(q));
  }
  if (hasPrice(offer.price)) parts.push(`标价 ${formatPrice(offer.price)} 每百万 tokens`);
  return parts.join(" · ");
}

export function ModelDialog({
  model, catalog, enabledProviders, notify, onClose, onOpenProvider,
}: {
  model: SquareModel;
  catalog: Catalog | null;
  enabledProviders: Set<string>;
  notify: Notify;
  onClose: () => void;
  onOpenProvider: () => void;
}) {
  const openSubmission = useOpenSubmission();
  const returnFocus = useFocusReturn();
  const first = model.offers[0];
  const maker = model.vendor || (first ? providerLabel(catalog, first.provider) : "");
  const inputs = (model.input_modalities ?? []).map((m) => (Object.hasOwn(modalityLabels, m) ? modalityLabels[m] : m));
  const copy = (id: string) =>
    navigator.clipboard.writeText(id).then(() => notify(true, `已复制模型名 ${id}`), () => {});

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="backdrop" />
        <Dialog.Content className="dialog model-dialog" aria-describedby={undefined} onCloseAutoFocus={returnFocus}>
          <div className="dialog-head">
            <ModelLogo model={model} size={44} />
            <div className="dialog-titles">
              <Dialog.Title>{model.name}</Dialog.Title>
              <div className="muted">{maker}</div>
            </div>
            <button
              type="button"
              className="link-button"
              onClick={() => openSubmission({ kind: "correction", target: model.id, title: `${model.name}：` })}
            >
              纠错
            </button>
            <IconButton label="关闭" onClick={onClose}>
              <X size={16} />
            </IconButton>
          </div>
          {model.description && (
            <p className="model-description">
              {model.description}
              {model.description_source && <span className="small muted">（简介来自 {model.description_source}）</span>}
            </p>
          )}
          <div className="tag-row wrap">
            {modelTags(model).map((t) => <Tag key={t.text} text={t.text} tone={t.tone} />)}
          </div>
          <dl className="facts">
            {!!model.context_length && (
              <>
                <dt>上下文</dt>
                <dd>{model.context_length.toLocaleString()} tokens</dd>
              </>
            )}
            <dt>输入</dt>
            <dd>{inputs.join("、")}</dd>
            {model.created && (
              <>
                <dt>上线时间</dt>
                <dd>{model.created}</dd>
              </>
            )}
            {model.hugging_face_id && (
              <>
                <dt>开源权重</dt>
                <dd>
                  <button type="button" className="link-button" onClick={() => openLink(HUGGING_FACE + model.hugging_face_id)}>
                    {model.hugging_face_id}
                  </button>
                </dd>
              </>
            )}
          </dl>
          <h3 className="offers-head">提供这个模型的供应商 {model.offers.length}</h3>
          <ul className="offer-list">
            {model.offers.map((offer, i) => {
              const tag = accessLabel(offer.access);
              const note = offerNote(offer, catalog);
              return (
                <li key={`${offer.provider}-${offer.model}-${i}`} className="offer-row">
                  <ProviderLogo id={offer.provider} size={30} />
                  <div className="offer-main">
                    <div>
                      <b>{providerLabel(catalog, offer.provider)}</b> <Tag text={tag.text} tone={tag.tone} />
                    </div>
                    <div className="mono small">{offer.model}</div>
                    {note && <div className="small muted">{note}</div>}
                  </div>
                  {offer.access !== "paid" &&
                    (enabledProviders.has(offer.provider) ? (
                      <button type="button" className="button" onClick={() => copy(offer.model)}>
                        <Copy size={14} aria-hidden="true" /> 复制模型名
                      </button>
                    ) : (
                      <button
                        type="button"
                        className="button primary"
                        onClick={() => {
                          onClose();
                          onOpenProvider();
                        }}
                      >
                        去开通
                      </button>
                    ))}
                </li>
              );
            })}
          </ul>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
