// Chat over the saved calls and about one meeting: the thread, the calls chat, meeting chat and
// preparation, the prompts they send and the citations in their answers.

export { CallsChat } from './callsChat';
export { citationParts } from './chatCitations';
export { searchedText } from './chatPrompts';
export { ChatThread } from './chatThread';
export type { ChatClientMaker, ChatMessage } from './chatThread';
export { chatStarters, MeetingChat } from './meetingChat';
export type { MeetingContext, MeetingPhase } from './meetingChat';
export { relatedCalls } from './meetingPrep';
