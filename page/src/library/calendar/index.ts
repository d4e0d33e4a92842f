// The user's coming meetings: the calendar store, meeting join links, reminders and their
// notifications, and the notes typed for a meeting before it starts.

export { CalendarStore } from './calendarStore';
export { DraftsStore, withDraft } from './draftsStore';
export {
  instanceKey,
  LEGACY_NOTE_KEY,
  MeetingDrafts,
  parseInstanceKey,
  type DraftMoves,
  type TakenDrafts,
} from './meetingDrafts';
export { joinButtonText, openableMeetingLink, providerOfLink } from './meetingLinks';
export { desktopNotifications } from './reminderNotifications';
export { startReminders } from './reminders';
