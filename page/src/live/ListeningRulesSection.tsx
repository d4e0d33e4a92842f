// Settings: what a detected call does in each application.
import { useStore } from '../foundation/hooks';
import { Row, Section, Select } from '../foundation/ui';
import { callApps } from './callApps';
import type { ListeningRules, RuleChoice } from './listeningRules';
import { listeningRules } from './listeningRulesStore';

const choices: { value: RuleChoice; label: string }[] = [
  { value: 'default', label: 'Use default' },
  { value: 'auto', label: 'Start automatically' },
  { value: 'ask', label: 'Ask' },
  { value: 'ignore', label: 'Ignore' },
];

const isChoice = (value: string): value is RuleChoice => choices.some((choice) => choice.value === value);

export function ListeningRulesSection({ rules = listeningRules }: { rules?: ListeningRules }) {
  useStore(rules);
  return (
    <Section
      title="Automatic listening by app"
      footer="Browser rules apply to every call in that browser. Changes apply after the current detected call ends. You can always start listening manually."
    >
      {callApps.map((name) => (
        <Row key={name} title={name}>
          <Select
            aria-label={`Listening in ${name}`}
            value={rules.rules[name] ?? 'default'}
            options={choices}
            onChange={(value) => {
              if (isChoice(value)) rules.set(name, value);
            }}
          />
        </Row>
      ))}
    </Section>
  );
}
