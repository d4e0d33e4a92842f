import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button, Dialog, ErrorLine, LevelMeter, Overlay, RichText, Switch, useFlash, type RichPart } from './index';

function DialogOpener({ onClose }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button onClick={() => setOpen(true)}>Open</Button>
      {open && (
        <Dialog
          title="Share feedback"
          onClose={() => {
            onClose?.();
            setOpen(false);
          }}
          footer={
            <>
              <Button onClick={() => setOpen(false)}>Cancel</Button>
              <Button variant="primary">Send</Button>
            </>
          }
        >
          <textarea aria-label="Feedback" />
        </Dialog>
      )}
    </>
  );
}

afterEach(cleanup);

describe('Dialog', () => {
  it('takes focus, keeps Tab inside, and gives focus back when Escape closes it', () => {
    render(<DialogOpener />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Share feedback' });
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Feedback' }));

    screen.getByRole('button', { name: 'Send' }).focus();
    fireEvent.keyDown(document.activeElement as Element, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Feedback' }));
    fireEvent.keyDown(document.activeElement as Element, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Send' }));

    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('closes on a click on the backdrop but not inside the card', () => {
    const closed = vi.fn();
    render(<DialogOpener onClose={closed} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    fireEvent.mouseDown(screen.getByRole('textbox', { name: 'Feedback' }));
    expect(closed).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement as Element);
    expect(closed).toHaveBeenCalledOnce();
  });

  it('one opened beside another owns Tab and Escape, even once focus has dropped to the page', () => {
    const closed: string[] = [];
    function Pair() {
      const [inner, setInner] = useState(true);
      return (
        <>
          <Overlay label="Outer" onClose={() => closed.push('outer')}>
            <Button>Outer one</Button>
            <Button>Outer two</Button>
          </Overlay>
          {inner && (
            <Overlay
              label="Inner"
              onClose={() => {
                closed.push('inner');
                setInner(false);
              }}
            >
              <Button>Inner one</Button>
              <Button>Inner two</Button>
            </Overlay>
          )}
        </>
      );
    }
    render(<Pair />);
    const innerOne = screen.getByRole('button', { name: 'Inner one' });
    const innerTwo = screen.getByRole('button', { name: 'Inner two' });
    expect(document.activeElement).toBe(innerOne);
    // Tab from the first control is left to the browser (on to "Inner two"), never pulled to the outer one.
    expect(fireEvent.keyDown(innerOne, { key: 'Tab' })).toBe(true);
    expect(document.activeElement).toBe(innerOne);
    innerTwo.focus();
    fireEvent.keyDown(innerTwo, { key: 'Tab' });
    expect(document.activeElement).toBe(innerOne);
    fireEvent.keyDown(innerOne, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(innerTwo);

    innerTwo.blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(closed).toEqual(['inner']);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(closed).toEqual(['inner', 'outer']);
  });
});

describe('small components', () => {
  it('a switch is a named switch that reports the flipped value', () => {
    const change = vi.fn();
    render(<Switch checked={false} onChange={change} label="Help me during calls" />);
    const control = screen.getByRole('switch', { name: 'Help me during calls' });
    expect(control.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(control);
    expect(change).toHaveBeenCalledWith(true);
  });

  it('a level meter clamps to 0..1 and an error line is an alert only with text', () => {
    const { container } = render(
      <>
        <LevelMeter value={1.7} label="Microphone level" />
        <ErrorLine>{''}</ErrorLine>
        <ErrorLine>Could not start: busy</ErrorLine>
      </>,
    );
    expect(screen.getByRole('meter', { name: 'Microphone level' }).getAttribute('aria-valuenow')).toBe('1');
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual(['Could not start: busy']);
    expect(container.querySelectorAll('p')).toHaveLength(1);
  });
});

describe('useFlash', () => {
  afterEach(() => vi.useRealTimers());

  it('is on for 1,200 ms after each flash', () => {
    vi.useFakeTimers();
    let state: [boolean, () => void] = [false, () => undefined];
    function Probe() {
      state = useFlash();
      return null;
    }
    render(<Probe />);
    act(() => state[1]());
    expect(state[0]).toBe(true);
    act(() => vi.advanceTimersByTime(1000));
    act(() => state[1]());
    act(() => vi.advanceTimersByTime(1199));
    expect(state[0]).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(state[0]).toBe(false);
  });
});

describe('RichText', () => {
  /** The rendered reply in short: bold as <b>…</b>, a citation as its number in brackets. */
  function shown(parts: RichPart[]): string {
    const { container } = render(<RichText parts={parts} numberOf={(id) => (id === 'abc' ? 1 : 2)} />);
    const walk = (node: Node): string => {
      if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? '';
      const inner = Array.from(node.childNodes).map(walk).join('');
      const tag = (node as Element).tagName;
      if (tag === 'STRONG') return `<b>${inner}</b>`;
      if (tag === 'SUP') return `[${inner}]`;
      if (tag === 'P' || tag === 'LI') return `${inner}|`;
      return inner;
    };
    return walk(container);
  }
  const text = (value: string): RichPart => ({ kind: 'text', text: value });
  const cite = (id: string): RichPart => ({ kind: 'citation', id });

  it.each<[string, RichPart[], string]>([
    [
      'bold across a citation',
      [text('**Dana promised the plan '), cite('abc'), text(' by Friday**')],
      '<b>Dana promised the plan [1] by Friday</b>|',
    ],
    [
      'two bold runs around citations',
      [text('**A** '), cite('abc'), text(' and **B '), cite('x'), text('**')],
      '<b>A</b> [1] and <b>B [2]</b>|',
    ],
    ['an unpaired marker stays as written', [text('a **b** c **d '), cite('abc')], 'a <b>b</b> c **d [1]|'],
    ['markers never pair across lines', [text('**one\n- two** '), cite('abc')], '**one|two** [1]|'],
  ])('%s', (_name, parts, expected) => {
    expect(shown(parts)).toBe(expected);
  });
});
