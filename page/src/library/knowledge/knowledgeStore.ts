// The page's store of knowledge packs, of the quick prompts, personas and briefs kept beside
// them, and (through CardEditor) of the packs' answer cards.
import { CardEditor } from './cardEditor';
import type { AnswerCard } from './answerCards';
import { askedQuestions } from './askedQuestions';
import {
  type CallHead,
  type CallRecord,
  DEFAULT_PACK,
  KNOWLEDGE_DIR,
  packDir,
  packFilePath,
  PROMPTS_FILE,
} from '../record';
import { addedCardsStatus, CARDS_SIGNED_OUT, draftCards, PACK_CARDS_MODEL } from './cardDrafting';
import { mergeCards } from './cardMatching';
import { packCardsPrompt, packCardsRequest } from './cardPrompts';
import {
  type Brief,
  checkPackFile,
  checkPackName,
  DEFAULT_BRIEFS,
  DEFAULT_PERSONAS,
  DEFAULT_QUICK_PROMPTS,
  isSafeComponent,
  type KnowledgeFiles,
  type Persona,
  type QuickPrompt,
  quickPromptsJson,
  readPromptsFile,
  readSettingsLists,
  setAside,
} from '../lists';
import { buildPack, emptyPack, isPackTextFile, type KnowledgePack, type PackFile } from './knowledgePack';
import { TEMPLATE_FILES } from './knowledgeTemplates';
import type { MakeModelClient } from './modelChoice';
import { errorText } from '../../foundation/errorText';

/** The user's chosen pack, kept in the preferences. */
export interface PackPreference {
  readonly pack: string | undefined;
  setPack(name: string): void;
}

export const promptsReadError = (problem: string): string => `Could not read quick prompts: ${problem}`;
export const promptsSaveError = (problem: string): string => `Could not save quick prompts: ${problem}`;

export class KnowledgeStore extends CardEditor {
  packNames: string[] = [];
  prompts: QuickPrompt[] = [...DEFAULT_QUICK_PROMPTS];
  personas: Persona[] = [...DEFAULT_PERSONAS];
  briefs: Brief[] = [...DEFAULT_BRIEFS];
  /**
   * Why "prompts.json" is left as it is: it holds something that cannot be read, so the
   * defaults stand in and saving is refused until it reads again or is set aside.
   */
  promptsError: string | undefined;

  constructor(
    files: KnowledgeFiles,
    private readonly preference: PackPreference,
    private readonly makeClient: MakeModelClient = () => undefined,
  ) {
    super(files);
  }

  get packName(): string | undefined {
    const chosen = this.preference.pack;
    return chosen !== undefined && this.packNames.includes(chosen) ? chosen : this.packNames[0];
  }

  async reload(): Promise<void> {
    let names = await this.listPacks();
    if (names === undefined) {
      await this.createPack(DEFAULT_PACK);
      names = (await this.listPacks()) ?? [];
    }
    this.packNames = names;
    const lists = await readSettingsLists(this.files);
    this.prompts = lists.prompts;
    this.personas = lists.personas;
    this.briefs = lists.briefs;
    this.promptsError = lists.problem === undefined ? undefined : promptsReadError(lists.problem);
    this.changed();
  }

  /** Adds the starter files the pack lacks; never writes over one that exists. */
  async createPack(name: string): Promise<void> {
    checkPackName(name);
    for (const template of TEMPLATE_FILES) {
      const path = packFilePath(name, template.name);
      const existing = await this.files.readText(path);
      if (existing === undefined || existing === null) await this.files.writeText(path, template.text);
    }
  }

  async loadPack(name: string | undefined = this.packName): Promise<KnowledgePack> {
    if (name === undefined) return emptyPack();
    if (!isSafeComponent(name)) return emptyPack(name);
    const entries = await this.files.listDir(packDir(name)).catch(() => []);
    const files = await Promise.all(
      entries
        .filter((entry) => !entry.isDir && isPackTextFile(entry.name))
        .map(async (entry): Promise<PackFile> => {
          // One unreadable file leaves the rest of the pack usable on a live call.
          const text = await this.files.readText(packFilePath(name, entry.name)).catch(() => undefined);
          return { name: entry.name, text: text ?? '' };
        }),
    );
    return buildPack(name, files);
  }

  async cards(name: string | undefined = this.packName): Promise<AnswerCard[]> {
    if (name === undefined) return [];
    const read = await this.readPackCards(name);
    return read.ok ? read.cards : [];
  }

  selectPack(name: string): void {
    this.preference.setPack(name);
    this.changed();
  }

  async saveFile(pack: string, file: string, text: string): Promise<void> {
    checkPackFile(pack, file);
    await this.files.writeText(packFilePath(pack, file), text);
    this.changed();
  }

  async savePrompts(list: readonly QuickPrompt[]): Promise<void> {
    this.prompts = [...list];
    try {
      if (this.promptsError !== undefined) {
        // Looked at again: the user may have mended the file by hand since.
        const read = await readPromptsFile(this.files);
        if (read.problem !== undefined) throw new Error(promptsSaveError(read.problem));
        this.promptsError = undefined;
      }
      await this.files.writeText(PROMPTS_FILE, quickPromptsJson(list));
    } finally {
      this.changed();
    }
  }

  /** Moves an unreadable "prompts.json" aside so that the prompts can be saved again. */
  async setAsideUnreadablePrompts(): Promise<void> {
    if (this.promptsError === undefined) return;
    await setAside(this.files, PROMPTS_FILE);
    this.promptsError = undefined;
    this.changed();
  }

  /**
   * "Build from pack and calls": drafts cards for the pack open in the editor from its documents
   * and the questions asked on its calls (and on calls without a pack), and merges them in.
   */
  /** `wholeCalls` reads the pack's calls whole (their lines hold the questions) once building starts. */
  async buildCards(
    calls: readonly CallHead[],
    wholeCalls: (heads: readonly CallHead[]) => Promise<CallRecord[]>,
  ): Promise<void> {
    const pack = this.editingPack;
    if (this.buildingCardsFor !== undefined || pack === undefined || !this.cardsReady) return;
    const client = this.makeClient(PACK_CARDS_MODEL);
    if (!client) {
      this.cardsError = CARDS_SIGNED_OUT;
      this.changed();
      return;
    }
    const packCalls = calls.filter((call) => call.pack === undefined || call.pack === pack);
    this.buildingCardsFor = pack;
    this.cardsError = undefined;
    this.cardsStatus = undefined;
    this.changed();
    // The result belongs under the editor only while it still shows this pack.
    const show = (field: 'cardsError' | 'cardsStatus', text: string): void => {
      if (this.editingPack === pack) this[field] = text;
    };
    try {
      const user = packCardsRequest(await this.loadPack(pack), askedQuestions(await wholeCalls(packCalls)));
      const drafted = await draftCards(client, packCardsPrompt, user);
      let added = 0;
      await this.saveCards(pack, (cards) => {
        const merged = mergeCards(drafted, cards);
        added = merged.added;
        return merged.cards;
      });
      show('cardsStatus', addedCardsStatus(added, drafted.length - added));
    } catch (error) {
      show('cardsError', errorText(error));
    } finally {
      this.buildingCardsFor = undefined;
      this.changed();
    }
  }

  /** The pack folder names, sorted; undefined when "knowledge" holds no folder at all. */
  private async listPacks(): Promise<string[] | undefined> {
    const entries = await this.files.listDir(KNOWLEDGE_DIR).catch(() => []);
    const folders = entries.filter((entry) => entry.isDir).map((entry) => entry.name);
    if (folders.length === 0) return undefined;
    // A folder made by hand whose name the file store would refuse cannot be worked with.
    return folders.filter(isSafeComponent).sort();
  }
}
