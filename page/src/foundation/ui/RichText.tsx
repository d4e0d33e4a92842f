import { Fragment, type ReactNode } from 'react';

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

/** Runs between double asterisks in bold; an unpaired "**" stays as written. */
function bold(text: string, key: string): ReactNode[] {
  const pieces = text.split('**');
  if (pieces.length < 3) return [text];
  return pieces.map((piece, index) => {
    const closed = index % 2 === 1 && index < pieces.length - 1;
    if (closed) return <strong key={`${key}-${index}`}>{piece}</strong>;
    return index % 2 === 1 ? `**${piece}` : piece;
  });
}

function InlineRun({ inline, numberOf }: { inline: Inline[]; numberOf: (id: string) => number }) {
  return (
    <>
      {inline.map((piece, index) =>
        piece.kind === 'text' ? (
          <Fragment key={index}>{bold(piece.text, String(index))}</Fragment>
        ) : (
          <sup key={index} className="ui-rich__cite" aria-label={`Source ${numberOf(piece.id)}`}>
            {numberOf(piece.id)}
          </sup>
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
