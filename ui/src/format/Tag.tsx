import type { Tone } from "./labels";

export function Tag({ text, tone = "plain" }: { text: string; tone?: Tone }) {
  return <span className={`tag tone-${tone}`}>{text}</span>;
}
