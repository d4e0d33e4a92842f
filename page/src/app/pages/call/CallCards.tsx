import { useEffect } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, ErrorLine, Icon, ThinkingDots } from '../../../foundation/ui';
import type { CallHead } from '../../../library/record';
import { useApp } from '../../appReact';

/** "New answer cards": the cards drafted from this call into its pack, to approve, edit or dismiss. */
export function CallCards({ call }: { call: CallHead }) {
  const { library, knowledge, navigation } = useApp();
  useStore(library);
  const pack = call.pack;
  useEffect(() => {
    if (pack !== undefined) void library.loadCards(pack);
  }, [library, pack]);
  if (pack === undefined) return null;
  const cards = library.cardsFrom(call);
  const drafting = library.draftingCards.has(call.id);
  const error = library.cardErrors.get(call.id);
  if (cards.length === 0 && !drafting && error === undefined) return null;
  const edit = () => {
    knowledge.selectPack(pack);
    void knowledge.openCards(pack, true);
    navigation.open({ kind: 'knowledge' });
  };
  return (
    <section className="call-section" aria-label="New answer cards">
      <h2 className="call-section__label">New answer cards</h2>
      <p className="ui-secondary">
        Ready for the next time someone asks. Approved cards show the moment the question comes up on a call.
      </p>
      {cards.map((card) => (
        <div key={card.id} className="call-card">
          <p className="call-card__question">{card.question}</p>
          <p className="call-card__answer selectable">{`“${card.answer}”`}</p>
          {card.note && <p className="ui-secondary">{card.note}</p>}
          <div className="call-card__actions">
            {card.status === 'suggested' ? (
              <>
                <Button variant="primary" onClick={() => void library.setCardStatus(pack, card.id, undefined)}>
                  Approve
                </Button>
                <Button onClick={edit}>Edit</Button>
                <Button variant="ghost" onClick={() => void library.setCardStatus(pack, card.id, 'dismissed')}>
                  Dismiss
                </Button>
              </>
            ) : (
              <>
                <span className="call-card__approved">
                  <Icon name="check" size={14} /> Approved
                </span>
                <Button onClick={edit}>Edit</Button>
              </>
            )}
          </div>
        </div>
      ))}
      {drafting && (
        <p className="call-section__busy">
          <ThinkingDots label="Drafting" /> Drafting answer cards for the questions you missed…
        </p>
      )}
      {error !== undefined && (
        <div className="call-section__retry">
          <ErrorLine>{`Couldn't draft answer cards: ${error}`}</ErrorLine>
          <Button onClick={() => void library.suggestCards(call.id)}>Try again</Button>
        </div>
      )}
    </section>
  );
}
