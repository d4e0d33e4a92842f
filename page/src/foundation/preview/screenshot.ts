import type { Screenshot } from '../records';

const problemLines = [
  'Problem 1: Distinct values',
  '',
  'Given a list of numbers, return how many',
  'different values it contains.',
  '',
  'Example: [1, 2, 2, 3] -> 3',
];

function canvas(width: number, height: number): HTMLCanvasElement {
  const element = document.createElement('canvas');
  element.width = width;
  element.height = height;
  return element;
}

/** A drawn stand-in for a screen capture: a small coding problem on a dark background. */
export function drawPreviewScreenshot(pid?: number | null): Screenshot {
  const picture = canvas(1200, 720);
  const context = picture.getContext('2d');
  const thumbCanvas = canvas(64, 64);
  const thumbContext = thumbCanvas.getContext('2d');
  if (!context || !thumbContext) throw 'Preview capture unavailable';
  context.fillStyle = '#1b1d24';
  context.fillRect(0, 0, 1200, 720);
  context.fillStyle = '#f1f1f1';
  context.font = '28px monospace';
  problemLines.forEach((line, index) => context.fillText(line, 70, 100 + 45 * index));

  thumbContext.drawImage(picture, 0, 0, 64, 64);
  const pixels = thumbContext.getImageData(0, 0, 64, 64).data;
  const thumbnail: number[] = [];
  for (let at = 0; at < pixels.length; at += 4) {
    thumbnail.push(
      Math.round(0.299 * (pixels[at] ?? 0) + 0.587 * (pixels[at + 1] ?? 0) + 0.114 * (pixels[at + 2] ?? 0)),
    );
  }
  const data = picture.toDataURL('image/jpeg', 0.85).replace(/^data:[^,]*,/, '');
  return { mime: 'image/jpeg', data, thumbnail, pid: pid ?? 123 };
}
