// Window operations of the frameless window, granted to the page by the shell.
import { invoke, listen } from "./ipc";

export const RESIZE_EVENT = "qn://resize";

export const windowOps = {
  isMaximized: () => invoke<boolean>("plugin:window|is_maximized"),
  minimize: () => invoke<null>("plugin:window|minimize"),
  toggleMaximize: () => invoke<null>("plugin:window|toggle_maximize"),
  close: () => invoke<null>("plugin:window|close"),
  onResized: (fn: () => void) => listen(RESIZE_EVENT, fn),
};
