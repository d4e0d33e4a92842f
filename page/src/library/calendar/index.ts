// The user's coming meetings: the calendar store, meeting join links, reminders and their
// notifications, and the notes typed for a meeting before it starts.

export { CalendarStore } from './calendarStore';
export { DraftsStore, holdsDraft, NEW_NOTE_DRAFT, withDraft } from './draftsStore';
export { joinButtonText, openableMeetingLink, providerOfLink } from './meetingLinks';
export { desktopNotifications } from './reminderNotifications';
export { startReminders } from './reminders';
