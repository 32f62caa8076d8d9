import { useMemo, useRef } from 'react';

/**
 * One request id per piece of work: asked again for the same work (sent again after a failure whose
 * outcome the desk cannot know) it gives the same id, so the service stores the work at most once;
 * other work gets a new id. `release` lets the next work have a new id even if it looks the same.
 */
export function useRetryId() {
  const held = useRef<{ work: string; id: string } | null>(null);
  return useMemo(
    () => ({
      idFor(work: string, makeId: () => string): string {
        if (held.current?.work !== work) held.current = { work, id: makeId() };
        return held.current.id;
      },
      release(): void {
        held.current = null;
      },
    }),
    [],
  );
}
