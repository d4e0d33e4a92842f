// Plain text drawn as the interview's answers are (paragraphs, lists, code), with no citations to number.
import { RichText } from '../foundation/ui';

const noCitations = () => 0;

export function simpleText(text: string) {
  return <RichText parts={[{ kind: 'text', text }]} numberOf={noCitations} />;
}
