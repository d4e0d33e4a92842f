// The shape of a canned reply rule, apart from the list that orders the rules, so a rule's module
// never imports that list.

/** A canned reply rule: answers the reply text for prompts it recognises. */
export type FakeReplyRule = (system: string, user: string) => string | undefined;
