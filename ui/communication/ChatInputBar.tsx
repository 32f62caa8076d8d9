// The box at the foot of a conversation: the text, the prepared-answers toggle with its list, and
// the send button. Enter submits; Shift and Enter starts a new line.
import { BookOpen, LoaderCircle, Send } from 'lucide-react';
import type { FormEvent, KeyboardEvent, ReactNode } from 'react';

const texts = {
  send: 'إرسال',
};

export interface ChatInputBarProps {
  value: string;
  onChange: (text: string) => void;
  onSubmit: () => void;
  placeholder: string;
  maxLength: number;
  /** The prepared-answers list, drawn while `popoverOpen`. */
  popover: ReactNode;
  popoverOpen: boolean;
  onTogglePopover: () => void;
  toggleTitle: string;
  toggleLabel: string;
  /** A send is running: the button spins. A message written meanwhile is still taken (it waits behind). */
  busy?: boolean;
}

export function ChatInputBar(props: ChatInputBarProps) {
  const { value, popoverOpen, busy = false } = props;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSubmit();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      props.onSubmit();
    }
  };

  return (
    <form className="chat-input-bar" onSubmit={submit}>
      {popoverOpen && props.popover}
      <textarea
        value={value}
        placeholder={props.placeholder}
        maxLength={props.maxLength}
        rows={2}
        onChange={(event) => props.onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="chat-input-actions">
        <button
          type="button"
          className={`btn btn-ghost${popoverOpen ? ' is-active' : ''}`}
          title={props.toggleTitle}
          aria-label={props.toggleLabel}
          aria-expanded={popoverOpen}
          onClick={props.onTogglePopover}
        >
          <BookOpen size={18} />
        </button>
        <button type="submit" className="btn btn-primary" disabled={value.trim() === ''}>
          {busy ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : <Send size={18} />}
          {texts.send}
        </button>
      </div>
    </form>
  );
}
