// The live call's road to the model: the page's model client, its call session and grounded answers.
import { AiClient } from '../model/aiClient';
import { CallAiSession } from '../model/callAiSession';
import { groundedAnswer } from '../model/groundedAnswer';
import { PromptDefinition } from '../text/promptPack';
import { liveEvidence } from './liveEvidence';
import type { ClientOptions, LiveModel } from './liveModel';

export function liveModelOver(makeClient: (options?: ClientOptions) => AiClient | undefined): LiveModel {
  return {
    makeClient,
    makeSession(client, system) {
      // Sessions are only made for the clients made above.
      if (!(client instanceof AiClient)) throw new Error('A call session needs a model client of the page.');
      return new CallAiSession(client, system);
    },
    evidence: liveEvidence,
    answer: (request) => groundedAnswer({ ...request, definition: PromptDefinition, kind: 'suggestion' }),
  };
}
