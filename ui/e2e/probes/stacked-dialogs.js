// A page probe, run both in Chromium and in the real window while one dialog is open over another:
// answers whether the upper dialog's backdrop paints over the lower dialog, tested at a point inside the
// lower dialog and outside the upper one. Pointer events are let through for the look-up only, since the
// dialog library turns them off below the top dialog.
() => {
  const dialogs = [...document.querySelectorAll('[role="dialog"]')];
  if (dialogs.length < 2) return { error: `${dialogs.length} dialogs are open` };
  const [lower, upper] = dialogs.slice(-2);
  const backdrops = [...document.querySelectorAll(".backdrop")];
  const upperBackdrop = backdrops.filter((b) => b.compareDocumentPosition(upper) & Node.DOCUMENT_POSITION_FOLLOWING).pop();
  const l = lower.getBoundingClientRect();
  const u = upper.getBoundingClientRect();
  const inside = (r, x, y) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
  const point = [
    [l.left + 6, l.top + 6], [l.right - 6, l.top + 6], [l.left + 6, l.bottom - 6], [l.right - 6, l.bottom - 6],
  ].find(([x, y]) => !inside(u, x, y));
  if (!point) return { error: "the upper dialog covers the lower one whole" };
  const style = document.createElement("style");
  style.textContent = "* { pointer-events: auto !important; }";
  document.head.appendChild(style);
  const stack = document.elementsFromPoint(point[0], point[1]);
  style.remove();
  const backdropAt = stack.indexOf(upperBackdrop);
  const lowerAt = stack.findIndex((e) => lower.contains(e));
  return { dimmed: backdropAt >= 0 && lowerAt >= 0 && backdropAt < lowerAt, backdropAt, lowerAt, point };
}
