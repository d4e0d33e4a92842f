import { describe, expect, it } from 'vitest';
import { AiError } from './aiError';
import { readReplyStream } from './replyStream';

async function* chunked(pieces: string[]): AsyncGenerator<string> {
  yield* pieces;
}

async function read(pieces: string[]): Promise<string[]> {
  const texts: string[] = [];
  for await (const text of readReplyStream(chunked(pieces))) texts.push(text);
  return texts;
}

const event = (text: string, extra: object = {}) =>
  `data: ${JSON.stringify({ candidates: [{ content: { parts: [{ text }] } }], ...extra })}`;

describe('reply stream reader', () => {
  it.each<[string, string[], string[]]>([
    ['whole events', [`${event('Hel')}\n\n${event('lo')}\n\n`], ['Hel', 'lo']],
    ['an event cut mid-line', [event('Hello').slice(0, 20), `${event('Hello').slice(20)}\n\n`], ['Hello']],
    ['a chunk ending between events', [`${event('a')}\n`, `\n${event('b')}\n\n`], ['a', 'b']],
    ['CRLF line ends', [`${event('a')}\r\n\r\n${event('b')}\r`, '\n\r\n'], ['a', 'b']],
    ['a last line without a line end', [`${event('a')}\n\n${event('b')}`], ['a', 'b']],
    ['comments and other fields', [`: keep-alive\nevent: message\nid: 1\n${event('a')}\n\n`], ['a']],
    [
      'a data line that is not an object',
      ['data: [1]\ndata: 7\ndata: "x"\ndata: null\ndata: {oops\n', event('a')],
      ['a'],
    ],
    [
      'data without a blank',
      [`data:${JSON.stringify({ candidates: [{ content: { parts: [{ text: 'a' }] } }] })}\n`],
      ['a'],
    ],
    [
      'thought parts left out, parts joined',
      [
        `data: ${JSON.stringify({
          candidates: [{ content: { parts: [{ text: 'plan', thought: true }, { text: 'Say ' }, { text: 'this' }] } }],
        })}\n`,
      ],
      ['Say this'],
    ],
    [
      'empty texts and later candidates ignored',
      [`data: {"candidates":[{"content":{"parts":[]}},{"content":{"parts":[{"text":"x"}]}}]}\n`],
      [],
    ],
    [
      'a multi-byte text split across chunks',
      [event('Grüße 👍🏽').slice(0, 33), `${event('Grüße 👍🏽').slice(33)}\n`],
      ['Grüße 👍🏽'],
    ],
  ])('reads %s', async (_name, pieces, texts) => {
    expect(await read(pieces)).toEqual(texts);
  });

  it.each<[string, string, Partial<AiError>]>([
    [
      'an error event',
      'data: {"error":{"code":429,"message":"slow down"}}\n',
      { status: 429, message: 'slow down', kind: 'http' },
    ],
    ['an error without fields', 'data: {"error":{}}\n', { status: 0, message: 'unknown', kind: 'http' }],
    ['a block reason', 'data: {"promptFeedback":{"blockReason":"SAFETY"}}\n', { message: 'SAFETY', kind: 'blocked' }],
  ])('raises %s after the text before it', async (_name, line, expected) => {
    const texts: string[] = [];
    const reading = (async () => {
      for await (const text of readReplyStream(chunked([`${event('partial')}\n`, line]))) texts.push(text);
    })();
    await expect(reading).rejects.toMatchObject(expected);
    await expect(reading).rejects.toBeInstanceOf(AiError);
    expect(texts).toEqual(['partial']);
  });

  it('stops quietly once the signal is aborted', async () => {
    const controller = new AbortController();
    const texts: string[] = [];
    for await (const text of readReplyStream(
      chunked([`${event('a')}\n${event('b')}\n`, `${event('c')}\n`]),
      controller.signal,
    )) {
      texts.push(text);
      controller.abort();
    }
    expect(texts).toEqual(['a']);
  });
});

describe('AiError.friendly', () => {
  it.each<[AiError, string]>([
    [AiError.missingKey(), 'Sign in to norvu to get suggestions.'],
    [new AiError(200, 'SAFETY', 'blocked'), 'The reply was blocked (SAFETY).'],
    [new AiError(401, 'x'), 'Your norvu sign-in expired. Sign in again in Settings.'],
    [new AiError(503, 'x'), "norvu's server isn't set up for suggestions yet. Try again later."],
    [new AiError(502, 'x'), "Couldn't reach norvu's AI. Try again in a moment."],
    [new AiError(429, 'x'), 'Too many requests for a moment. Try again in a few seconds.'],
    [new AiError(400, 'Bad thinking config'), "norvu's AI error 400: Bad thinking config"],
    [new AiError(0, 'unknown'), "norvu's AI error 0: unknown"],
  ])('%#: %s', (error, text) => {
    expect(error.friendly).toBe(text);
  });

  it('is what errorText shows', async () => {
    const { errorText } = await import('../foundation/errorText');
    expect(errorText(new AiError(429, 'x'))).toBe('Too many requests for a moment. Try again in a few seconds.');
  });
});
