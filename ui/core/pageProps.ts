// What the workspace shell hands to the page of each route. Requests carry the session token
// through sessionRequest, so no page takes the token itself.
import type { StaffEntry } from './offline/outbox';
import type { Workspace } from './records';

/** Pages only read the Workspace; to change something they call the API and then `refresh`. */
export interface ReadingPageProps {
  workspace: Workspace;
}

export interface WritingPageProps extends ReadingPageProps {
  /** Reloads the Workspace now; settles when the reload has finished, whether it succeeded or not. */
  refresh: () => Promise<void>;
}

export interface QueueingPageProps extends WritingPageProps {
  /** The shell's current list of the Outbox's staff entries. */
  pendingActions: StaffEntry[];
  /** Call right after queueing an action, so the shell reads the Outbox again. */
  onPendingActionsChange: () => void;
}

/** The chats page reads the Workspace; its messages go through its own requests. */
export type ChatsPageProps = ReadingPageProps;
