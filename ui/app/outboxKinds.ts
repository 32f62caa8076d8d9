// Every kind of queued work the portal knows, registered with the Outbox when this module loads:
// the start-up imports it before anything is queued or replayed (and so does the test set-up).
import { statusChangeKind, walkInKind } from '../appointments/outboxKinds';
import { registerEntryKind } from '../core/offline/entryKinds';
import { shiftsUpdateKind } from '../team/outboxKinds';

registerEntryKind(walkInKind);
registerEntryKind(statusChangeKind);
registerEntryKind(shiftsUpdateKind);
