import { describe, expect, it } from 'vitest';
import { measureClickRegions } from './clickThrough';

function place(element: Element, left: number, top: number, width: number, height: number) {
  element.getBoundingClientRect = () => ({
    left,
    top,
    right: left + width,
    bottom: top + height,
    width,
    height,
    x: left,
    y: top,
    toJSON: () => ({}),
  });
}

describe('measureClickRegions', () => {
  it("passes through containers, keeps controls and a scrolling container's 14 px strip", () => {
    document.body.innerHTML = `
      <div class="panel-body" id="a"><button id="b">Go</button><span>text</span></div>
      <div class="panel-body" id="hidden"></div>
      <div class="panel-body" id="scroll"><a id="link" href="#">x</a></div>`;
    const get = (id: string) => document.getElementById(id) as HTMLElement;
    place(get('a'), 0, 0, 300, 100);
    place(get('b'), 10, 10, 50, 20);
    place(get('hidden'), 0, 0, 0, 40);
    place(get('scroll'), 0, 100, 300, 200);
    place(get('link'), 5, 110, 10, 10);
    Object.defineProperty(get('scroll'), 'scrollHeight', { value: 900 });
    Object.defineProperty(get('scroll'), 'clientHeight', { value: 200 });
    expect(measureClickRegions(document, '.panel-body')).toEqual({
      pass: [
        { left: 0, top: 0, right: 300, bottom: 100 },
        { left: 0, top: 100, right: 300, bottom: 300 },
      ],
      keep: [
        { left: 10, top: 10, right: 60, bottom: 30 },
        { left: 5, top: 110, right: 15, bottom: 120 },
        { left: 286, top: 100, right: 300, bottom: 300 },
      ],
    });
  });
});
