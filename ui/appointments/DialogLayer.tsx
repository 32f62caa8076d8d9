// The frame every dialog of the board stands in: the portal's dimmed layer over the whole window with
// the dialog centred in it (see board.css for the board's own form layout). Clicking the dimmed layer
// does nothing; each dialog closes itself.
import type { ReactNode } from 'react';

export interface DialogLayerProps {
  /** Stacking level: 50 walk-in form, 55 export, 60 status change. */
  level: number;
  width: number;
  /** The dialog's title element, for assistive technology. */
  labelledBy: string;
  children: ReactNode;
}

export function DialogLayer({ level, width, labelledBy, children }: DialogLayerProps) {
  return (
    <div className="dialog-layer" style={{ zIndex: level }}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className="glass-panel animate-slide-up board-dialog"
        style={{ width }}
      >
        {children}
      </div>
    </div>
  );
}
