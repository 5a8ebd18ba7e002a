// The signed-in user's submissions with their status and the reviewers' replies.
import { useEffect, useState } from "react";
import { pageApi } from "../bridge/commands";
import { serviceErrorText } from "../frame/serviceErrors";
import { Tag } from "../format/Tag";
import { formatSubmittedAt, kindLabel, statusTag } from "./forms";

interface Submission {
  id: unknown;
  title: string;
  status: string;
  kind: string;
  target: string | null;
  created_at: number;
  admin_note: string | null;
}

type Loaded = { list: Submission[] } | { error: string } | null;

export function MySubmissions() {
  const [loaded, setLoaded] = useState<Loaded>(null);
  useEffect(() => {
    pageApi.mySubmissions().then(
      (list) => setLoaded({ list: Array.isArray(list) ? (list as Submission[]) : [] }),
      (e) => setLoaded({ error: serviceErrorText(e) }),
    );
  }, []);

  if (!loaded) return <p className="muted">正在加载…</p>;
  if ("error" in loaded) return <p className="danger-text">{loaded.error}</p>;
  if (loaded.list.length === 0) return <p className="muted">还没有提交。</p>;
  return (
    <ul className="submissions">
      {loaded.list.map((s, i) => {
        const tag = statusTag(String(s.status));
        return (
          <li key={i} className="submission">
            <div className="submission-title">
              <strong>{String(s.title ?? "")}</strong> <Tag text={tag.text} tone={tag.tone} />
            </div>
            <div className="muted small">
              {kindLabel(String(s.kind))}
              {s.target ? ` · ${String(s.target)}` : ""} · {formatSubmittedAt(Number(s.created_at))}
            </div>
            {s.admin_note && <div className="small">回复：{String(s.admin_note)}</div>}
          </li>
        );
      })}
    </ul>
  );
}
