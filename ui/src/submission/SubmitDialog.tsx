import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { Notify, SubmissionPrefill } from "../frame/context";
import { IconButton } from "../frame/components";

export interface SubmitDialogProps {
  prefill: SubmissionPrefill;
  onClose: () => void;
  notify: Notify;
}

// Placeholder until the submission dialog is built: only its frame.
export function SubmitDialog({ onClose }: SubmitDialogProps) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="backdrop" />
        <Dialog.Content className="dialog" style={{ width: 560 }} aria-describedby={undefined}>
          <div className="dialog-head">
            <Dialog.Title>提交 / 纠错</Dialog.Title>
            <IconButton label="关闭" onClick={onClose}>
              <X size={16} />
            </IconButton>
          </div>
          <p className="placeholder">提交新供应商、新模型，或指出目录里的错误。登录后提交，我们核实后上架或更正。</p>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
