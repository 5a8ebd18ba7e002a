// What the frame hands down to the pages: the notify callback's type and the opening of the submission dialog.
import { createContext, useContext } from "react";

export interface SubmissionPrefill {
  kind?: string;
  target?: string;
  title?: string;
}

export type Notify = (ok: boolean, text: string) => void;

export const SubmissionContext = createContext<(prefill?: SubmissionPrefill) => void>(() => {});

/** Opens the submission dialog, optionally filled in. */
export function useOpenSubmission() {
  return useContext(SubmissionContext);
}
