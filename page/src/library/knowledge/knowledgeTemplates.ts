// The starter files a new pack is given. They stay recognisable while untouched, so that the
// live answers, card drafting and the backup can tell them apart from the user's own writing.

export interface PackFile {
  readonly name: string;
  readonly text: string;
}

const lines = (...rows: string[]): string => rows.join('\n');

export const INSTRUCTIONS_TEMPLATE = lines(
  '# Instructions',
  '',
  'Tell norvu how to help on these calls: who you usually talk to, what you',
  'want out of the call, and how you sound. For example:',
  '',
  '- I run discovery calls with lenders. Steer toward their document volume.',
  '- Keep answers casual and short. Never quote a price; offer a follow-up.',
);

const ABOUT_ME_TEMPLATE = lines(
  '# About me',
  '',
  'Write who you are and how you like to talk. norvu phrases suggestions in',
  'your voice.',
  '',
  '- Name and role:',
  '- Company, in one sentence:',
  '- How I talk: plain, short sentences, no jargon.',
);

const PRODUCT_TEMPLATE = lines(
  '# Product',
  '',
  'What you sell, who it is for, and what it does. Use the exact words you',
  'want to say out loud. Facts about you and your company come only from',
  'here; for everything else norvu also uses general knowledge.',
  '',
  '## What it does',
  '',
  '## Who it is for',
  '',
  '## How it works',
);

// Packs made by earlier versions still hold this one; it counts as untouched too.
const OLDER_PRODUCT_TEMPLATE = lines(
  '# Product',
  '',
  'What you sell, who it is for, and what it does. Use the exact words you',
  'want to say out loud. norvu only suggests facts that are written here.',
  '',
  '## What it does',
  '',
  '## Who it is for',
  '',
  '## How it works',
);

const OBJECTIONS_TEMPLATE = lines(
  '# Questions and objections',
  '',
  'Write the questions you get and the answer you want to give. One heading',
  'per question works best.',
  '',
  '## How much does it cost?',
  '',
  '## How long does setup take?',
  '',
  '## Is our data secure?',
);

const VOCABULARY_TEMPLATE = lines(
  '# One term per line. Names, products, and jargon the transcript should',
  '# spell correctly.',
);

/** In the order a new pack is given them. */
export const TEMPLATE_FILES: readonly PackFile[] = [
  { name: 'instructions.md', text: INSTRUCTIONS_TEMPLATE },
  { name: 'about-me.md', text: ABOUT_ME_TEMPLATE },
  { name: 'product.md', text: PRODUCT_TEMPLATE },
  { name: 'objections.md', text: OBJECTIONS_TEMPLATE },
  { name: 'vocabulary.txt', text: VOCABULARY_TEMPLATE },
];

export function isUntouchedTemplate(file: PackFile): boolean {
  if (file.name === 'product.md' && file.text === OLDER_PRODUCT_TEMPLATE) return true;
  return TEMPLATE_FILES.some((template) => template.name === file.name && template.text === file.text);
}
