// Knowledge packs and their answer cards (matching, editing, drafting from a pack or a call), and the
// model's written work on a call: the prompts for cards and notes and the lenient reading of replies.

export { parseCards, serializeCards } from './answerCards';
export type { AnswerCard } from './answerCards';
export { askedQuestions } from './askedQuestions';
export type { AskedQuestion } from './askedQuestions';
export { missedCardQuestions } from './callQuestions';
export { CALL_CARDS_MODEL, CARDS_SIGNED_OUT, CARDS_UNREADABLE, draftCards } from './cardDrafting';
export { matchApprovedCard, mergeCards } from './cardMatching';
export { callCardsPrompt, callCardsRequest } from './cardPrompts';
export { finishCallCards } from './cardReply';
export { KnowledgeFileEditor } from './knowledgeFileEditor';
export { emptyPack, isPackTextFile } from './knowledgePack';
export type { KnowledgePack } from './knowledgePack';
export { KnowledgeStore } from './knowledgeStore';
export { isUntouchedTemplate, TEMPLATE_FILES } from './knowledgeTemplates';
export { parseNotes } from './lenientReply';
export type { ParsedNotes } from './lenientReply';
export { wholeReply } from './modelChoice';
export type { MakeModelClient, ModelChoice } from './modelChoice';
export { micBarelyCaptured, notesPrompt, notesRequest } from './notesPrompt';
