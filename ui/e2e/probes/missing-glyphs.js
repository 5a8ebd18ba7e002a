// A page probe, run both in Chromium (the browser tests) and in the real window (the window smoke test):
// every Han character the page shows is drawn with the font of the element that shows it and compared
// with a code point that no font has a glyph for. A character that draws exactly like that one has no
// glyph of its own (the empty box). Answers how many characters were checked and up to 20 missing ones.
async () => {
  await document.fonts.ready;
  const NO_GLYPH = "\u0378"; // unassigned in Unicode, so in every font
  const size = 40;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = size;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const draw = (font, text) => {
    ctx.clearRect(0, 0, size, size);
    ctx.font = font;
    ctx.fillText(text, 4, 30);
    return ctx.getImageData(0, 0, size, size).data;
  };
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

  const byFont = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const han = node.data.match(/\p{Script=Han}/gu);
    if (!han || !node.parentElement) continue;
    const style = getComputedStyle(node.parentElement);
    const font = `${style.fontStyle} ${style.fontWeight} 28px ${style.fontFamily}`;
    if (!byFont.has(font)) byFont.set(font, new Set());
    for (const c of han) byFont.get(font).add(c);
  }

  let checked = 0;
  const missing = [];
  for (const [font, chars] of byFont) {
    const box = draw(font, NO_GLYPH);
    for (const c of chars) {
      checked += 1;
      if (same(draw(font, c), box)) missing.push(`${c} (${font})`);
    }
  }
  return { checked, missing: missing.slice(0, 20) };
}
