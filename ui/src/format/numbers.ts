// Number forms shared by the pages.

const groupedFormat = new Intl.NumberFormat("zh-CN", { maximumFractionDigits: 3 });

/** Chinese grouping, at most three decimals, rounded: 1234.5678 → "1,234.568". */
export function grouped(n: number): string {
  return groupedFormat.format(n);
}

/** Shortest decimal text that reads back as the same number, no grouping. */
export function plain(n: number): string {
  return String(n);
}

/** Rounded to `digits` decimals and written plain, so trailing zeros vanish. */
export function rounded(n: number, digits: number): string {
  const f = 10 ** digits;
  return plain(Math.round(n * f) / f);
}

/** Short context-window text ("128K", "1M"), or null without a length. */
export function formatContext(n: number | null | undefined): string | null {
  if (n === null || n === undefined || !Number.isFinite(n) || n <= 0) return null;
  if (n >= 1_000_000) return `${rounded(n / 1_048_576, 1)}M`;
  return `${Math.round(n / 1024)}K`;
}

/** Short count text: "1.23M", "12.3K", else the locale's grouping. */
export function formatCount(n: number): string {
  if (n >= 1_000_000) return `${rounded(n / 1_000_000, 2)}M`;
  if (n >= 10_000) return `${rounded(n / 1_000, 1)}K`;
  return n.toLocaleString();
}

export interface PriceLike {
  input?: number | null;
  output?: number | null;
}

/** "$0.15 / $0.6"; empty without a price. */
export function formatPrice(price: PriceLike | null | undefined): string {
  if (!price) return "";
  return `$${rounded(price.input ?? 0, 3)} / $${rounded(price.output ?? 0, 3)}`;
}

/** Whether a price is worth showing (input or output above 0). */
export function hasPrice(price: PriceLike | null | undefined): boolean {
  return !!price && ((price.input ?? 0) > 0 || (price.output ?? 0) > 0);
}
