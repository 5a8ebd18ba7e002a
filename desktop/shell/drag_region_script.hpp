// The injected script by which the page's drag regions move the window and a double click maximises it.
#pragma once

#include <string_view>

namespace qn {

// Injected into every page of ours (as a user script, so the page's policy does not apply to it): a primary
// press directly on an element carrying `data-qn-drag-region` (not on a control inside it) lets the window be
// dragged once the pointer moves, and a double click there toggles maximise. The drag starts on the first
// move rather than on the press so that the second press of a double click still reaches the page.
inline constexpr std::string_view drag_region_script = R"js((() => {
  const post = (cmd) =>
    window.webkit.messageHandlers.qn.postMessage(JSON.stringify({ cmd, args: {} })).catch(() => {});
  const isRegion = (target) => target instanceof Element && target.hasAttribute('data-qn-drag-region');
  let armed = false;
  document.addEventListener('mousedown', (event) => {
    armed = false;
    if (event.button !== 0 || !isRegion(event.target)) return;
    if (event.detail === 2) {
      post('plugin:window|internal_toggle_maximize');
      return;
    }
    armed = event.detail === 1;
  });
  document.addEventListener('mousemove', (event) => {
    if (!armed) return;
    armed = false;
    if ((event.buttons & 1) === 1) post('plugin:window|start_dragging');
  });
  document.addEventListener('mouseup', () => { armed = false; });
})();
)js";

}  // namespace qn
