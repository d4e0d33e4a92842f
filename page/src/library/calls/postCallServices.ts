// What writing a call's notes and drafting its answer cards need from outside the call library: a
// model client for the signed-in user, the user's preferences, and the knowledge packs.
import type { KnowledgeStore, MakeModelClient } from '../knowledge';

/** The packs drafted cards are saved into, through their one save chain. */
export type CardPacks = Pick<KnowledgeStore, 'packNames' | 'loadPack' | 'cards' | 'saveCards'>;

export interface PostCallServices {
  makeClient: MakeModelClient;
  /** The "about the user" block of the preferences; absent when nothing is filled in. */
  profile(): string | undefined;
  /** The language notes are written in; absent for the call's own language. */
  notesLanguage(): string | undefined;
  packs?: CardPacks;
}

/** Until the main page wires them: no model client and no packs. */
export const noPostCallServices: PostCallServices = {
  makeClient: () => undefined,
  profile: () => undefined,
  notesLanguage: () => undefined,
};
