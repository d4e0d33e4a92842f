// @vitest-environment node
// The copilot's model road against the stand-in's model proxy: the one fallback to the main model
// and the failures passed on as they are.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { nodeHttp, type Standin, standinPresent, startStandin } from '../foundation/testing/standin';
import { AiClient } from '../model/aiClient';
import { AiError } from '../model/aiError';
import { ThinkingMemory } from '../model/thinkingMemory';
import { interviewErrorText, makeInterviewModelStream, type ModelRequest } from './interviewModelStream';
import { EvidenceSelectionError } from '../model/evidenceInput';
import { collect, memoryStorage, textEvent } from '../model/testing/modelDoubles';

const MAIN = 'gemini-flash-lite-latest';
const REPLY = 'SAY: A set keeps it linear.\nPOINTS:';
const errorEvent = (code: number) => ({ error: { code, message: 'refused', status: 'NOT_FOUND' } });

describe.skipIf(!standinPresent)('interviewModelStream against the stand-in', () => {
  let standin: Standin;
  let signedIn = true;
  const stream = makeInterviewModelStream({
    makeClient: ({ model, maxOutputTokens }) =>
      signedIn
        ? new AiClient({
            apiKey: 'nrv_interviewtoken',
            model,
            maxOutputTokens,
            baseURL: `${standin.httpUrl}/api/ai/v1`,
            webSearch: false,
            http: nodeHttp,
            thinking: new ThinkingMemory(memoryStorage()),
          })
        : undefined,
    mainModel: () => MAIN,
  });
  const request = (fields: Partial<ModelRequest> = {}): ModelRequest => ({
    model: 'gemini-flash-latest',
    maxTokens: 2048,
    system: 'Answer.',
    user: 'Why a set?',
    images: [{ mime: 'image/jpeg', data: 'AAAA' }],
    ...fields,
  });
  const generatedModels = async () =>
    (await standin.requests({ route: 'ai.generate' })).map((seen) => /models\/([^:]+):/.exec(seen.path)?.[1]);

  beforeAll(async () => {
    standin = await startStandin();
  }, 20_000);
  afterAll(async () => {
    await standin?.stop();
  });
  beforeEach(async () => {
    signedIn = true;
    await standin.reset();
    await standin.config({ aiReply: REPLY });
  });

  it('streams the answer of the requested model with its limit and images', async () => {
    expect(await collect(stream(request()))).toBe(REPLY);
    const [seen] = await standin.requests({ route: 'ai.generate' });
    expect(seen?.path).toContain('/models/smart:');
    expect(seen?.json).toMatchObject({
      contents: [{ parts: [{ inline_data: { mime_type: 'image/jpeg', data: 'AAAA' } }, { text: 'Why a set?' }] }],
    });
  });

  it('retries a 404 before any text once with the main model', async () => {
    expect(await collect(stream(request({ model: 'retired-model' })))).toBe(REPLY);
    expect(await generatedModels()).toEqual(['retired-model', 'fast']);
  });

  it.each([
    ['a 404 after text', { events: [textEvent('SAY: A set'), errorEvent(404)] }, 404, ['smart']],
    [
      'a 429',
      { status: 429, body: { error: { code: 429, message: 'slow', status: 'RESOURCE_EXHAUSTED' } } },
      429,
      ['smart'],
    ],
  ])('passes on %s', async (_name, answer, status, models) => {
    await standin.script('ai.generate', answer);
    await expect(collect(stream(request()))).rejects.toMatchObject({ name: 'AiError', status });
    expect(await generatedModels()).toEqual(models);
  });

  it('never retries a request that forbids the fallback, nor the main model itself', async () => {
    const selection = request({ model: 'retired-model', stage: 'selection', allowModelFallback: false });
    await expect(collect(stream(selection))).rejects.toMatchObject({ status: 404 });
    await standin.script('ai.generate', { status: 404, body: { error: { code: 404, message: 'gone' } } });
    await expect(collect(stream(request({ model: MAIN })))).rejects.toMatchObject({ status: 404 });
    expect(await generatedModels()).toEqual(['retired-model', 'fast']);
  });

  it('fails signed out with the sign-in text', async () => {
    signedIn = false;
    const failure = await collect(stream(request())).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AiError);
    expect(interviewErrorText(failure)).toBe('Sign in to norvu to get suggestions.');
  });
});

describe('interviewErrorText', () => {
  it.each([
    [new AiError(429, 'slow'), 'Too many requests for a moment. Try again in a few seconds.'],
    [new EvidenceSelectionError(), "Couldn't verify the source details for this answer. Try again."],
    [new Error('socket hang up'), "Couldn't reach norvu's AI. Try again."],
  ])('%s', (error, text) => {
    expect(interviewErrorText(error)).toBe(text);
  });
});
