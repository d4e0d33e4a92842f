// @vitest-environment node
// ServerApi against the local stand-in of the vendor server (tests/standin), so the
// client and the stand-in agree on paths, headers, bodies and error shapes.
import { describe, expect, it } from 'vitest';
import { makeServerApi, ServerError } from './serverApi';
import { nodeHttp, standinPresent, useStandin } from './testing/standin';

const TOKEN = 'nrv_contracttokencontracttoken';

describe.skipIf(!standinPresent)('ServerApi against the stand-in', () => {
  const standin = useStandin();
  const api = makeServerApi(nodeHttp);

  it('reads the account with the bearer token', async () => {
    const me = await api.me(TOKEN);
    expect(me).toEqual({ email: expect.any(String), name: expect.anything() });
    const [seen] = await standin().requests({ route: 'me' });
    expect(seen?.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(seen?.headers['content-type']).toBeUndefined();
  });

  it('refuses a foreign token with the sign-in-expired error', async () => {
    await expect(api.me('not-a-token')).rejects.toMatchObject({
      status: 401,
      code: 'unauthorized',
      message: 'Your sign-in expired. Sign in again.',
    });
  });

  it.each([
    [
      { status: 500, body: { error: 'db_down' } },
      { status: 500, code: 'db_down', message: 'norvu server error 500 (db_down).' },
    ],
    [
      { status: 502, body: '<html>bad gateway</html>' },
      { status: 502, code: '', message: 'norvu server error 502.' },
    ],
    [
      { status: 200, body: '[1,2]' },
      { status: 200, code: 'bad_response' },
    ],
  ])('turns a scripted answer %j into a ServerError', async (answer, expected) => {
    await standin().script('me', answer);
    const failure = api.me(TOKEN);
    await expect(failure).rejects.toBeInstanceOf(ServerError);
    await expect(failure).rejects.toMatchObject(expected);
  });

  it('signs out, sends feedback as from linux, and reads the calendar', async () => {
    await api.signOut(TOKEN);
    await api.feedback(TOKEN, { message: 'hello' });
    const [feedback] = await standin().requests({ route: 'feedback' });
    expect(feedback?.json).toEqual({ message: 'hello', source: 'linux' });
    expect(feedback?.headers['content-type']).toBe('application/json');
    const calendar = await api.calendar(TOKEN, (value) => value);
    expect(calendar.connected).toBe(true);
    const [seen] = await standin().requests({ route: 'calendar' });
    expect(seen?.path).toBe('/api/v1/calendar/events');
  });

  it('reports the calendar connect page when not connected', async () => {
    await standin().script('calendar', {
      status: 200,
      body: { connected: false, connectUrl: 'https://example.test/account#calendar' },
    });
    expect(await api.calendar(TOKEN, (value) => value)).toEqual({
      connected: false,
      connectUrl: 'https://example.test/account#calendar',
    });
  });
});
