// A model client for chat tests whose reply the test hands over piece by piece.
import type { ChatClientMaker } from '../chatThread';

export interface ScriptedReply {
  /** The next piece of the reply. */
  send(piece: string): Promise<void>;
  /** Ends the reply with a failure. */
  fail(error: unknown): Promise<void>;
  end(): Promise<void>;
}

type Step = { kind: 'piece'; text: string } | { kind: 'fail'; error: unknown } | { kind: 'end' };

/** The prompts asked for and, per request, the handle that scripts its reply. */
export function scriptedChat() {
  const asked: { system: string; user: string; maxOutputTokens: number }[] = [];
  const replies: ScriptedReply[] = [];
  let signedIn = true;
  const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

  const makeClient: ChatClientMaker = ({ maxOutputTokens }) => {
    if (!signedIn) return undefined;
    return {
      stream(system: string, user: string, signal?: AbortSignal): AsyncGenerator<string> {
        asked.push({ system, user, maxOutputTokens });
        const steps: Step[] = [];
        let wake: (() => void) | undefined;
        const push = async (step: Step) => {
          steps.push(step);
          wake?.();
          await settle();
        };
        replies.push({
          send: (text) => push({ kind: 'piece', text }),
          fail: (error) => push({ kind: 'fail', error }),
          end: () => push({ kind: 'end' }),
        });
        return (async function* () {
          for (;;) {
            if (signal?.aborted) throw new DOMException('Aborted', 'AbortError');
            const step = steps.shift();
            if (!step) {
              await new Promise<void>((resolve) => {
                wake = resolve;
                signal?.addEventListener('abort', () => resolve(), { once: true });
              });
              continue;
            }
            if (step.kind === 'end') return;
            if (step.kind === 'fail') throw step.error;
            yield step.text;
          }
        })();
      },
    };
  };
  return {
    makeClient,
    asked,
    replies,
    signOut: () => {
      signedIn = false;
    },
    signIn: () => {
      signedIn = true;
    },
    settle,
  };
}
