import { afterEach, describe, expect, it, vi } from 'vitest';
import { watchDragRegions } from './dragRegion';

function header() {
  document.body.innerHTML = `
    <header data-drag-region="" id="region">
      <span id="brand">norvu</span>
      <button id="close"><svg id="icon"></svg></button>
      <input id="field" />
      <textarea id="box"></textarea>
      <select id="modes"></select>
      <a href="#" id="link">link</a>
      <span role="button" id="fake-button">x</span>
      <span data-no-drag="" id="marked"><b id="inside-marked">m</b></span>
    </header>
    <main id="body"><p id="text">answer</p></main>`;
}

describe('drag regions', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it.each([
    ['the region itself', 'region', 0, true],
    ['text in the region', 'brand', 0, true],
    ['the secondary button on the region', 'brand', 2, false],
    ['the middle button on the region', 'region', 1, false],
    ['a button', 'close', 0, false],
    ['an icon inside a button', 'icon', 0, false],
    ['an input', 'field', 0, false],
    ['a text box', 'box', 0, false],
    ['a select', 'modes', 0, false],
    ['a link', 'link', 0, false],
    ['a role=button element', 'fake-button', 0, false],
    ['inside an element marked no-drag', 'inside-marked', 0, false],
    ['outside any region', 'text', 0, false],
  ])('a press on %s starts a move: %s', (_name, id, button, moves) => {
    header();
    const target = { startWindowMove: vi.fn(async () => undefined) };
    const stop = watchDragRegions(document, target);
    const press = new MouseEvent('mousedown', { button, bubbles: true, cancelable: true });
    document.getElementById(id)?.dispatchEvent(press);
    stop();
    expect(target.startWindowMove).toHaveBeenCalledTimes(moves ? 1 : 0);
    // A press that moves the window starts no text selection.
    expect(press.defaultPrevented).toBe(moves);
  });

  it('ignores a refused move (the button was already up) and stops watching when asked', async () => {
    header();
    const target = { startWindowMove: vi.fn(() => Promise.reject('no primary button is down')) };
    const stop = watchDragRegions(document, target);
    const press = () => document.getElementById('brand')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    press();
    await Promise.resolve();
    stop();
    press();
    expect(target.startWindowMove).toHaveBeenCalledTimes(1);
  });
});
