// The form of a new submission or correction, prefilled from where it was opened, with its link check.
import { useState } from "react";
import { pageApi } from "../bridge/commands";
import type { SubmissionPrefill } from "../frame/context";
import { serviceErrorText } from "../frame/serviceErrors";
import { entryOf, isEvidenceLink, submissionKinds, type SubmissionDraft } from "./forms";

export function SubmissionForm({ prefill, onSent }: { prefill: SubmissionPrefill; onSent: () => void }) {
  const [draft, setDraft] = useState<SubmissionDraft>({
    kind: prefill.kind ?? "correction",
    target: prefill.target ?? "",
    title: prefill.title ?? "",
    body: "",
    evidence: "",
  });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (field: keyof SubmissionDraft) => (e: { target: { value: string } }) =>
    setDraft((d) => ({ ...d, [field]: e.target.value }));

  const send = () => {
    if (!isEvidenceLink(draft.evidence)) {
      setError("官方依据链接要以 http:// 或 https:// 开头。");
      return;
    }
    setError(null);
    setBusy(true);
    pageApi.submit(entryOf(draft)).then(
      () => {
        setBusy(false);
        onSent();
      },
      (e) => {
        setBusy(false);
        setError(serviceErrorText(e));
      },
    );
  };

  return (
    <form
      className="submission-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        send();
      }}
    >
      <label className="field">
        <span className="field-label">类型</span>
        <select value={draft.kind} onChange={set("kind")}>
          {submissionKinds.map((k) => (
            <option key={k.value} value={k.value}>
              {k.text}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span className="field-label">对象（供应商或模型）</span>
        <input
          className="mono"
          maxLength={200}
          placeholder="例如 siliconflow 或 deepseek/deepseek-v4.1-flash"
          value={draft.target}
          onChange={set("target")}
        />
      </label>
      <label className="field">
        <span className="field-label">标题</span>
        <input required maxLength={120} placeholder="一句话说明" value={draft.title} onChange={set("title")} />
      </label>
      <label className="field">
        <span className="field-label">详细说明</span>
        <textarea required rows={5} maxLength={5000} placeholder="额度、条件、哪里不对……" value={draft.body} onChange={set("body")} />
      </label>
      <label className="field">
        <span className="field-label">官方依据链接</span>
        <input
          type="url"
          className="mono"
          maxLength={500}
          placeholder="https://…"
          value={draft.evidence}
          onChange={set("evidence")}
        />
      </label>
      {error && (
        <p className="hint danger" role="alert">
          {error}
        </p>
      )}
      <div className="dialog-actions">
        <span className="spacer" />
        <button type="submit" className="button primary" disabled={busy || !draft.title.trim() || !draft.body.trim()}>
          {busy ? "正在提交…" : "提交"}
        </button>
      </div>
    </form>
  );
}
