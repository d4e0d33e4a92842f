import { useStore } from '../../../foundation/hooks';
import { monthNames, shortName } from '../../../foundation/dates';
import {
  Button,
  ErrorLine,
  IconButton,
  TextArea,
  TextField,
  ThinkingDots,
  useEditedText,
} from '../../../foundation/ui';
import type { AnswerCard } from '../../../library/knowledge';
import { useApp } from '../../appReact';

/** The alternates as typed: split at "|", trimmed, empty parts dropped. */
export function parseAlternates(text: string): string[] {
  return text
    .split('|')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

/** "From <call title> · <Mon d>" of a suggested card. */
function originText(card: AnswerCard, callTitle: string | undefined): string {
  const parts = [callTitle === undefined ? '' : `From ${callTitle}`];
  if (card.askedAt) parts.push(`${shortName(monthNames[card.askedAt.getMonth()] ?? '')} ${card.askedAt.getDate()}`);
  return parts.filter((part) => part !== '').join(' · ');
}

/** Alternates are edited as one line; the list is read back on each change, so "a | b ||" keeps two. */
function AlternatesField({ card }: { card: AnswerCard }) {
  const { knowledge } = useApp();
  // The typed text stays as typed while the field has focus (a "|" just typed has nothing after it yet).
  const field = useEditedText(card.alternates.join(' | '), () => false);
  return (
    <TextField
      aria-label="Other ways people ask it, separated by |"
      placeholder="Other ways people ask it, separated by |"
      {...field}
      onChange={(text) => {
        field.onChange(text);
        knowledge.updateCard(card.id, { alternates: parseAlternates(text) });
      }}
    />
  );
}

export function CardEditorRow({ card }: { card: AnswerCard }) {
  const { knowledge, library } = useApp();
  const suggested = card.status === 'suggested';
  const origin = suggested ? originText(card, card.fromCallID && library.call(card.fromCallID)?.title) : '';
  return (
    <div className={`card-row${suggested ? ' card-row--suggested' : ''}`}>
      {origin !== '' && <p className="card-row__origin">{origin}</p>}
      <TextField
        aria-label="The question, as a caller asks it"
        placeholder="The question, as a caller asks it"
        value={card.question}
        onChange={(question) => knowledge.updateCard(card.id, { question })}
      />
      <AlternatesField card={card} />
      <TextArea
        grow
        aria-label="Exactly what you say"
        placeholder="Exactly what you say"
        value={card.answer}
        onChange={(answer) => knowledge.updateCard(card.id, { answer })}
      />
      <TextField
        aria-label="A fact to have ready (optional)"
        placeholder="A fact to have ready (optional)"
        value={card.note ?? ''}
        onChange={(note) => knowledge.updateCard(card.id, { note: note === '' ? undefined : note })}
      />
      <div className="card-row__actions">
        {suggested ? (
          <>
            <Button variant="primary" onClick={() => knowledge.approveCard(card.id)}>
              Approve
            </Button>
            <Button variant="ghost" onClick={() => knowledge.dismissCard(card.id)}>
              Dismiss
            </Button>
          </>
        ) : (
          <>
            <span className="ui-faint card-row__source">{card.source ?? ''}</span>
            <IconButton icon="trash" label="Delete card" onClick={() => knowledge.removeCard(card.id)} />
          </>
        )}
      </div>
    </div>
  );
}

/** The selected pack's answer cards: the suggested ones to review, then the user's own. */
export function CardsEditor() {
  const { knowledge, library } = useApp();
  useStore(knowledge);
  const suggested = knowledge.suggestedCards;
  const approved = knowledge.editorCards.filter((card) => card.status === undefined);
  const building = knowledge.buildingCardsFor !== undefined;
  const empty = knowledge.cardsReady && suggested.length === 0 && approved.length === 0;
  return (
    <div className="cards-editor">
      <h2 className="cards-editor__heading">Answer cards</h2>
      <p className="ui-secondary">
        Your exact answers to questions that keep coming up. When someone asks one, norvu shows the card instantly,
        matched on your PC with no AI request.
      </p>
      {suggested.length > 0 && (
        <>
          <div className="cards-editor__group">
            <span>SUGGESTED FROM YOUR CALLS</span>
            <span className="cards-editor__count">{suggested.length}</span>
            <Button onClick={() => knowledge.approveAllSuggested()}>Approve all</Button>
          </div>
          <p className="ui-secondary">
            Drafted from questions you missed or could have answered better. They show on calls once you approve them.
          </p>
          {suggested.map((card) => (
            <CardEditorRow key={card.id} card={card} />
          ))}
        </>
      )}
      {approved.length > 0 && (
        <>
          <div className="cards-editor__group">
            <span>YOUR CARDS</span>
          </div>
          {approved.map((card) => (
            <CardEditorRow key={card.id} card={card} />
          ))}
        </>
      )}
      {empty && (
        <p className="ui-secondary">
          No cards yet. Build them from this pack and your past calls, or add one yourself.
        </p>
      )}
      <div className="cards-editor__actions">
        <Button icon="plus" disabled={!knowledge.cardsReady} onClick={() => knowledge.addCard()}>
          Add card
        </Button>
        <Button
          icon="sparkles"
          disabled={!knowledge.cardsReady || building}
          onClick={() => void knowledge.buildCards(library.calls, (heads) => library.records(heads))}
        >
          Build from pack and calls
        </Button>
        {building && (
          <span className="call-section__busy">
            <ThinkingDots label="Drafting" /> Drafting cards…
          </span>
        )}
      </div>
      {knowledge.cardsError !== undefined ? (
        <ErrorLine>{knowledge.cardsError}</ErrorLine>
      ) : (
        <p className="ui-faint">
          {knowledge.cardsStatus ?? 'Building keeps your cards and adds new ones. Review every answer before a call.'}
        </p>
      )}
    </div>
  );
}
