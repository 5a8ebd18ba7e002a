// A provider's key pattern comes from a downloaded catalog: it is compiled in a guard and an
// invalid pattern is ignored, so a bad catalog entry can never break the dialog.

export function compileKeyPattern(pattern: string | null | undefined): RegExp | null {
  if (!pattern) return null;
  try {
    return new RegExp(pattern);
  } catch {
    return null;
  }
}

/** Whether the typed key deserves the "looks different" hint. */
export function keyLooksWrong(pattern: RegExp | null, key: string): boolean {
  const k = key.trim();
  return pattern !== null && k !== "" && !pattern.test(k);
}
