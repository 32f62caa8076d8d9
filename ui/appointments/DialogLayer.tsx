// The frame every dialog of the board stands in: a fixed layer dimmed over the whole window with the
// dialog centred in it. Clicking the dimmed layer does nothing; each dialog closes itself.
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
    <div
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: level,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: 'rgba(0, 0, 0, 0.5)',
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className="glass-panel animate-slide-up"
        style={{
          width,
          maxWidth: '92vw',
          maxHeight: '100vh',
          overflowY: 'auto',
          padding: '2rem',
          background: 'var(--surface)',
        }}
      >
        {children}
      </div>
    </div>
  );
}
