import { useEffect, type RefObject } from 'react';

/** Scrolls the element smoothly to its end whenever `key` changes (a count of messages, an open chat). */
export function useScrollToEnd(ref: RefObject<HTMLElement | null>, key: string) {
  useEffect(() => {
    const element = ref.current;
    // Optional: not every engine the tests use lays out and scrolls elements.
    element?.scrollTo?.({ top: element.scrollHeight, behavior: 'smooth' });
  }, [ref, key]);
}
