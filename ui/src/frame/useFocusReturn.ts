// Dialogs that the page opens by state, without a dialog trigger, give the focus back to their opener.
import { useCallback, useState } from "react";

/**
 * The handler for a dialog's `onCloseAutoFocus`: the dialog library returns the focus to its own trigger
 * only, and these dialogs have none, so a keyboard user found the focus on the page after every dialog.
 * The control that held the focus when the dialog first rendered gets it back, if it is still on the page.
 */
export function useFocusReturn(): (event: Event) => void {
  const [opener] = useState(() => document.activeElement);
  return useCallback(
    (event: Event) => {
      event.preventDefault();
      if (opener instanceof HTMLElement && opener !== document.body && opener.isConnected) opener.focus();
    },
    [opener],
  );
}
