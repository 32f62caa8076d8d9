import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { toast } from 'react-toastify';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { WhatsAppButton, useWhatsAppLauncher, whatsAppTexts } from './WhatsAppButton';
import * as launcher from './whatsapp';

/** Two appointments' buttons sharing one launcher, as the board has them; `reset` as the chat page uses it. */
function Harness({ phones }: { phones: Record<string, string> }) {
  const { busyKey, launch, reset } = useWhatsAppLauncher();
  return (
    <>
      {Object.entries(phones).map(([key, phone]) => (
        <div key={key} data-testid={key}>
          <WhatsAppButton label="التواصل عبر واتساب" busy={busyKey === key} onClick={() => void launch(key, phone)} outlined />
        </div>
      ))}
      <button type="button" onClick={reset}>
        reset
      </button>
    </>
  );
}

const buttonOf = (key: string) => screen.getByTestId(key).querySelector('button')!;

let info: MockInstance<typeof toast.info>;
let error: MockInstance<typeof toast.error>;
let open: MockInstance<typeof launcher.openWhatsAppChat>;

beforeEach(() => {
  vi.useFakeTimers();
  info = vi.spyOn(toast, 'info').mockImplementation(() => 'id');
  error = vi.spyOn(toast, 'error').mockImplementation(() => 'id');
  open = vi.spyOn(launcher, 'openWhatsAppChat').mockResolvedValue(true);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function click(key: string) {
  await act(async () => {
    fireEvent.click(buttonOf(key));
  });
}

describe('the caller steps', () => {
  it('the busy look: disabled, marked busy, the spinner and the busy text; the opening toast', async () => {
    render(<Harness phones={{ a: '0944123456' }} />);
    expect(buttonOf('a').textContent).toBe('التواصل عبر واتساب');
    await click('a');
    const button = buttonOf('a');
    expect(button.disabled).toBe(true);
    expect(button.getAttribute('aria-busy')).toBe('true');
    expect(button.querySelector('svg.spin')).not.toBeNull();
    expect(button.textContent).toBe(whatsAppTexts.opening);
    expect(info).toHaveBeenCalledWith(whatsAppTexts.opening);
    expect(open).toHaveBeenCalledWith('0944123456', expect.any(Object));
  });

  it('the busy state ends 3,000 ms after the launcher answered, not before', async () => {
    let answer: (value: boolean) => void = () => {};
    open.mockImplementation(() => new Promise<boolean>((resolve) => (answer = resolve)));
    render(<Harness phones={{ a: '0944123456' }} />);
    await click('a');
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(buttonOf('a').disabled).toBe(true);
    await act(async () => answer(true));
    await act(async () => vi.advanceTimersByTime(2_999));
    expect(buttonOf('a').disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(1));
    expect(buttonOf('a').disabled).toBe(false);
    expect(buttonOf('a').textContent).toBe('التواصل عبر واتساب');
  });

  it('a second click on the busy appointment is ignored; another appointment can start', async () => {
    render(<Harness phones={{ a: '0944123456', b: '0933000000' }} />);
    await click('a');
    // The disabled button swallows clicks; the launcher itself also refuses the busy key.
    buttonOf('a').disabled = false;
    await click('a');
    expect(open).toHaveBeenCalledTimes(1);
    await click('b');
    expect(open).toHaveBeenCalledTimes(2);
    expect(buttonOf('a').disabled).toBe(false);
    expect(buttonOf('b').disabled).toBe(true);
  });

  it("an earlier launch's reset does not end a later launch early", async () => {
    render(<Harness phones={{ a: '0944123456', b: '0933000000' }} />);
    await click('a');
    await act(async () => vi.advanceTimersByTime(2_000));
    await click('b');
    await act(async () => vi.advanceTimersByTime(1_500));
    expect(buttonOf('b').disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(1_500));
    expect(buttonOf('b').disabled).toBe(false);
  });

  it("reset ends the busy state at once, and the old launch's timer leaves a new one alone", async () => {
    render(<Harness phones={{ a: '0944123456' }} />);
    await click('a');
    await act(async () => fireEvent.click(screen.getByText('reset')));
    expect(buttonOf('a').disabled).toBe(false);
    await act(async () => vi.advanceTimersByTime(2_000));
    await click('a');
    await act(async () => vi.advanceTimersByTime(1_500));
    expect(buttonOf('a').disabled).toBe(true);
  });

  it.each([
    ['a phone without digits', 'missing', [whatsAppTexts.opening, whatsAppTexts.missingPhone], [whatsAppTexts.failed]],
    ['the web page used', 'fallback', [whatsAppTexts.opening, whatsAppTexts.fallback], []],
    ['the first native attempt worked', 'native', [whatsAppTexts.opening], []],
  ] as const)('toasts for %s', async (_case, outcome, infos, errors) => {
    open.mockImplementation(async (_phone, callbacks) => {
      if (outcome === 'missing') {
        callbacks?.onMissingPhone?.();
        return false;
      }
      if (outcome === 'fallback') callbacks?.onFallback?.();
      return true;
    });
    render(<Harness phones={{ a: '' }} />);
    await click('a');
    expect(info.mock.calls.map((call) => call[0])).toEqual(infos);
    expect(error.mock.calls.map((call) => call[0])).toEqual(errors);
  });
});
