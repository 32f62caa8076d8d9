// The WhatsApp button and the steps every caller of the launcher takes around it: the busy look,
// the toasts, and the end of the busy state a few seconds after the launcher answered. The board
// keys its busy state by appointment; the chat header uses one key for the page.
import { LoaderCircle, MessageCircle } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'react-toastify';
import { openWhatsAppChat } from './whatsapp';

export const whatsAppTexts = {
  opening: 'جاري فتح واتساب...',
  missingPhone: 'رقم هاتف المريض غير متاح',
  fallback: 'إذا تأخر فتح واتساب، افتحه يدوياً أو استخدم واتساب ويب.',
  failed: 'تعذر فتح واتساب تلقائياً. جرّب فتح واتساب يدوياً.',
} as const;

/** The busy state ends this long after the launcher has answered, whatever it answered. */
export const WHATSAPP_BUSY_RESET_MS = 3_000;

export interface WhatsAppLauncher {
  /** The key of the launch in progress, or null. */
  busyKey: string | null;
  /** Runs the caller steps for `phone`; ignored while `key` is already busy. */
  launch: (key: string, phone: string | null | undefined) => Promise<void>;
  /** Ends the busy state at once; a reset still pending from an earlier launch is dropped. */
  reset: () => void;
}

export function useWhatsAppLauncher(): WhatsAppLauncher {
  const [busyKey, setBusyKey] = useState<string | null>(null);
  // The ref answers a second click before React has drawn the first one's busy state.
  const busyRef = useRef<string | null>(null);
  const generation = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const setBusy = useCallback((key: string | null) => {
    busyRef.current = key;
    setBusyKey(key);
  }, []);

  const launch = useCallback(
    async (key: string, phone: string | null | undefined) => {
      if (busyRef.current === key) return;
      generation.current += 1;
      const mine = generation.current;
      setBusy(key);
      toast.info(whatsAppTexts.opening);
      const started = await openWhatsAppChat(phone, {
        onMissingPhone: () => toast.info(whatsAppTexts.missingPhone),
        onFallback: () => toast.info(whatsAppTexts.fallback),
      });
      if (!started) toast.error(whatsAppTexts.failed);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        // A later launch (another appointment, or a reset) owns the busy state by now.
        if (generation.current === mine) setBusy(null);
      }, WHATSAPP_BUSY_RESET_MS);
      timers.current.add(timer);
    },
    [setBusy],
  );

  const reset = useCallback(() => {
    generation.current += 1;
    setBusy(null);
  }, [setBusy]);

  return { busyKey, launch, reset };
}

export interface WhatsAppButtonProps {
  label: string;
  busy: boolean;
  onClick: () => void;
  title?: string;
  /** The board's button carries a border in WhatsApp's green. */
  outlined?: boolean;
}

export function WhatsAppButton({ label, busy, onClick, title, outlined = false }: WhatsAppButtonProps) {
  return (
    <button
      type="button"
      className={outlined ? 'btn whatsapp-button is-outlined' : 'btn whatsapp-button'}
      disabled={busy}
      aria-busy={busy}
      title={title}
      onClick={onClick}
    >
      {busy ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : <MessageCircle size={18} aria-hidden="true" />}
      <span>{busy ? whatsAppTexts.opening : label}</span>
    </button>
  );
}
