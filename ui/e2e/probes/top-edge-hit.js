// A page probe, run both in Chromium and in the real window: scrolls the element `selector` names to the
// top edge of the page's scroll area and answers what a click at the top of that element would hit, and
// whether the title bar above it is see-through.
(selector) => {
  const target = document.querySelector(selector);
  if (!target) return { error: `nothing matches ${selector}` };
  target.scrollIntoView({ block: "start" });
  const box = target.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + 2;
  const hit = document.elementFromPoint(x, y);
  const titlebar = document.querySelector(".titlebar");
  return {
    top: box.top,
    x,
    y,
    scrolled: document.querySelector("main").scrollTop,
    hitsTarget: !!hit && target.contains(hit),
    hit: hit ? `${hit.tagName.toLowerCase()}.${hit.className}` : null,
    titlebarBackground: titlebar ? getComputedStyle(titlebar).backgroundColor : null,
  };
}
