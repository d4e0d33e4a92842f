import { Fragment } from 'react';

/** A model reply cut into plain text and cited references (the chat's call citations). */
export type RichPart = { kind: 'text'; text: string } | { kind: 'citation'; id: string };

export interface RichTextProps {
  parts: readonly RichPart[];
  /** The number shown for a cited id (1 for the first distinct one). */
  numberOf: (id: string) => number;
}

type Inline = { kind: 'text'; text: string } | { kind: 'citation'; id: string };
type Block = { kind: 'paragraph'; inline: Inline[] } | { kind: 'list'; items: Inline[][] };

const BULLET = /^\s*(?:[-*]|\d+\.)\s+/;

/** Lines of inline pieces: text split at line breaks, citations kept on their line. */
function lines(parts: readonly RichPart[]): Inline[][] {
  const out: Inline[][] = [[]];
  for (const part of parts) {
    if (part.kind === 'citation') {
      out[out.length - 1]?.push(part);
      continue;
    }
    part.text.split('\n').forEach((piece, index) => {
      if (index > 0) out.push([]);
      if (piece !== '') out[out.length - 1]?.push({ kind: 'text', text: piece });
    });
  }
  return out;
}

function lineText(line: Inline[]): string {
  return line.map((piece) => (piece.kind === 'text' ? piece.text : '')).join('');
}

/** The line without its bullet ("- ", "* " or "1. "), which belongs to the list. */
function withoutBullet(line: Inline[]): Inline[] {
  const first = line[0];
  if (first?.kind !== 'text') return line;
  return [{ kind: 'text', text: first.text.replace(BULLET, '') }, ...line.slice(1)];
}

function blocks(parts: readonly RichPart[]): Block[] {
  const out: Block[] = [];
  for (const line of lines(parts)) {
    const text = lineText(line);
    if (text.trim() === '' && line.every((piece) => piece.kind === 'text')) continue;
    const last = out[out.length - 1];
    if (BULLET.test(text)) {
      if (last?.kind === 'list') last.items.push(withoutBullet(line));
      else out.push({ kind: 'list', items: [withoutBullet(line)] });
    } else {
      out.push({ kind: 'paragraph', inline: line });
    }
  }
  return out;
}

type Run = { bold: boolean; pieces: Inline[] };

/**
 * The line cut into bold and plain runs. Double asterisks pair across the whole line, citations
 * included, so a cited claim inside "**…**" is bold around its mark; an unpaired "**" stays as written.
 */
function boldRuns(inline: Inline[]): Run[] {
  const markers = inline.reduce((n, piece) => n + (piece.kind === 'text' ? piece.text.split('**').length - 1 : 0), 0);
  const paired = markers - (markers % 2);
  const runs: Run[] = [];
  let seen = 0;
  let inBold = false;
  const push = (piece: Inline): void => {
    const last = runs[runs.length - 1];
    if (last?.bold === inBold) last.pieces.push(piece);
    else runs.push({ bold: inBold, pieces: [piece] });
  };
  for (const piece of inline) {
    if (piece.kind === 'citation') {
      push(piece);
      continue;
    }
    piece.text.split('**').forEach((chunk, index) => {
      let text = chunk;
      if (index > 0) {
        seen += 1;
        if (seen <= paired) inBold = !inBold;
        else text = `**${chunk}`;
      }
      if (text !== '') push({ kind: 'text', text });
    });
  }
  return runs;
}

function Pieces({ pieces, numberOf }: { pieces: Inline[]; numberOf: (id: string) => number }) {
  return (
    <>
      {pieces.map((piece, index) =>
        piece.kind === 'text' ? (
          <Fragment key={index}>{piece.text}</Fragment>
        ) : (
          <sup key={index} className="ui-rich__cite" aria-label={`Source ${numberOf(piece.id)}`}>
            {numberOf(piece.id)}
          </sup>
        ),
      )}
    </>
  );
}

function InlineRun({ inline, numberOf }: { inline: Inline[]; numberOf: (id: string) => number }) {
  return (
    <>
      {boldRuns(inline).map((run, index) =>
        run.bold ? (
          <strong key={index}>
            <Pieces pieces={run.pieces} numberOf={numberOf} />
          </strong>
        ) : (
          <Pieces key={index} pieces={run.pieces} numberOf={numberOf} />
        ),
      )}
    </>
  );
}

/** A model reply as paragraphs and bullet lists, with bold runs and numbered citation marks. */
export function RichText({ parts, numberOf }: RichTextProps) {
  return (
    <div className="ui-rich selectable">
      {blocks(parts).map((block, index) =>
        block.kind === 'paragraph' ? (
          <p key={index}>
            <InlineRun inline={block.inline} numberOf={numberOf} />
          </p>
        ) : (
          <ul key={index}>
            {block.items.map((item, at) => (
              <li key={at}>
                <InlineRun inline={item} numberOf={numberOf} />
              </li>
            ))}
          </ul>
        ),
      )}
    </div>
  );
}
