// A provider's details on the providers page: quotas with evidence, sign-up, overage, models, terms, actions.
import { ExternalLink, KeyRound, Plus, TriangleAlert } from "lucide-react";
import { openLink } from "../../bridge/commands";
import { useOpenSubmission } from "../../frame/context";
import { requirementsText } from "../../format/labels";
import { isWebLink } from "../../format/links";
import { providerName } from "../../format/models";
import { overageText, quotaText } from "../../format/quota";
import type { Provider } from "../../types";
import { ProviderModels } from "./ProviderModels";
import { signupLink } from "./signupLink";

export function ProviderDetail({ provider: p, onAdd }: { provider: Provider; onAdd: () => void }) {
  const openSubmission = useOpenSubmission();
  const autoPaid = p.overage === "auto_paid";
  const signup = signupLink(p, providerName(p));
  return (
    <div className="provider-detail">
      {autoPaid && (
        <div className="notice danger">
          <TriangleAlert size={16} aria-hidden="true" />
          <span>免费额度用完后会自动转为付费。添加前先在供应商控制台开启“用完即停”之类的保护。</span>
        </div>
      )}
      <dl className="facts">
        <dt>免费额度</dt>
        <dd>
          {p.quotas.map((q, i) => (
            <div key={i} className="quota-line">
              {quotaText(q)}
              {q.note && <span className="muted">（{q.note}）</span>}{" "}
              {isWebLink(q.evidence) && (
                <button type="button" className="link-button" onClick={() => openLink(q.evidence)}>
                  官方依据
                </button>
              )}
            </div>
          ))}
        </dd>
        <dt>注册要求</dt>
        <dd>
          {requirementsText(p.signup.requires)}
          {p.signup.notes && <span className="muted">（{p.signup.notes}）</span>}
        </dd>
        {p.signup.regions_blocked.length > 0 && (
          <>
            <dt>不支持地区</dt>
            <dd>{p.signup.regions_blocked.join("、")}</dd>
          </>
        )}
        <dt>额度用完后</dt>
        <dd className={autoPaid ? "danger-text" : undefined}>{overageText(p)}</dd>
        {p.api && (
          <>
            <dt>接口地址</dt>
            <dd className="mono">{p.api.base_url}</dd>
          </>
        )}
        <dt>模型</dt>
        <dd>
          <ProviderModels providerId={p.id} />
        </dd>
        {p.terms.length > 0 && (
          <>
            <dt>条款要点</dt>
            <dd>
              {p.terms.map((t, i) => (
                <div key={i}>
                  {isWebLink(t.url) ? (
                    <button type="button" className="link-button" onClick={() => openLink(t.url)}>
                      {t.point}
                    </button>
                  ) : (
                    t.point
                  )}
                </div>
              ))}
            </dd>
          </>
        )}
        {p.last_verified && (
          <>
            <dt>最后核实</dt>
            <dd>{p.last_verified}</dd>
          </>
        )}
      </dl>
      <div className="detail-actions">
        {signup && (
          <button type="button" className="button" title={signup.note} onClick={() => openLink(signup.url)}>
            <ExternalLink size={14} aria-hidden="true" /> {signup.text}
          </button>
        )}
        {signup?.note && <span className="muted small">{signup.note}</span>}
        {isWebLink(p.onboarding.key_page) && (
          <button type="button" className="button" onClick={() => openLink(p.onboarding.key_page)}>
            <KeyRound size={14} aria-hidden="true" /> 打开 Key 页面
          </button>
        )}
        {p.api_usable && (
          <button type="button" className="button" onClick={onAdd}>
            <Plus size={14} aria-hidden="true" /> 粘贴 Key
          </button>
        )}
        <span className="spacer" />
        <button
          type="button"
          className="link-button"
          onClick={() => openSubmission({ kind: "correction", target: p.id, title: `${providerName(p)}：` })}
        >
          纠错
        </button>
      </div>
    </div>
  );
}
