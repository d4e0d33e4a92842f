import { describe, expect, it } from 'vitest';
import { detectQuestion, detectRemark, looksLikeQuestion, partialQuestion } from './questionDetection';

describe('detectQuestion (non-strict)', () => {
  it.each([
    { text: 'How does it work?', question: 'How does it work?' },
    { text: 'Works for you?', question: 'Works for you?' },
    { text: 'Really?', question: null },
    { text: 'You sure?!', question: null },
    { text: 'Tell me about your onboarding process', question: 'Tell me about your onboarding process' },
    { text: 'Which', question: null },
    { text: 'Which plan fits us best', question: 'Which plan fits us best' },
    { text: 'Whichever works for the team', question: null },
    { text: 'We will send the contract tomorrow.', question: null },
    {
      text: 'Great. Can you send the deck to us. Thanks, Maria.',
      question: 'Can you send the deck to us. Thanks, Maria.',
    },
    {
      text: 'Can you send the deck to us. I will forward it to the whole board tomorrow morning.',
      question: null,
    },
    { text: 'Thanks. What is the price? Ok', question: 'What is the price? Ok' },
    { text: '¿Cuánto cuesta el plan anual', question: '¿Cuánto cuesta el plan anual' },
    { text: 'cómo funciona la integración', question: 'cómo funciona la integración' },
    { text: 'Est-ce que vous avez une API', question: 'Est-ce que vous avez une API' },
    { text: 'Gibt es eine Testversion', question: 'Gibt es eine Testversion' },
    { text: 'Quanto custa o plano', question: 'Quanto custa o plano' },
    { text: 'هل لديكم خطة سنوية؟', question: 'هل لديكم خطة سنوية؟' },
    { text: '这个方案的价格是多少', question: '这个方案的价格是多少' },
    { text: '你们支持单点登录吗。', question: '你们支持单点登录吗。' },
    { text: 'この料金はいくらですか', question: 'この料金はいくらですか' },
    { text: '多少钱', question: null },
    { text: '我们下周发布新版本', question: null },
    { text: '', question: null },
  ])('$text', ({ text, question }) => {
    expect(detectQuestion(text)).toBe(question);
  });
});

describe('detectQuestion (strict, for volatile text)', () => {
  it.each([
    { text: 'How does it work?', question: 'How does it work?' },
    { text: 'How does it work', question: null },
    { text: 'Can you explain the rollout. Maria', question: null },
    { text: 'Is it?', question: null },
  ])('$text', ({ text, question }) => {
    expect(detectQuestion(text, true)).toBe(question);
  });
});

describe('looksLikeQuestion', () => {
  it('ignores surrounding blanks and needs the opener as a whole word', () => {
    expect(looksLikeQuestion('   what is the plan   ')).toBe(true);
    expect(looksLikeQuestion('whatever is the plan')).toBe(false);
  });
});

describe('detectRemark', () => {
  it.each([
    {
      text: 'Our biggest problem is onboarding new sales reps quickly.',
      remark: 'Our biggest problem is onboarding new sales reps quickly.',
    },
    { text: 'Yeah okay that makes sense, thank you so much.', remark: null },
    {
      text: 'Right. We tried Salesforce before but adoption was poor.',
      remark: 'Right. We tried Salesforce before but adoption was poor.',
    },
    { text: 'Short one.', remark: null },
    { text: 'Old context here. Sure. Sounds good to me, yes.', remark: null },
  ])('$text', ({ text, remark }) => {
    expect(detectRemark(text)).toBe(remark);
  });
});

describe('partialQuestion', () => {
  it.each([
    { text: 'So how much does the enterprise plan', question: 'how much does the enterprise plan' },
    { text: 'Okay and um what would the migration timeline', question: 'what would the migration timeline' },
    { text: 'Walk me through your security review', question: 'Walk me through your security review' },
    { text: 'How much does it cost?', question: null },
    { text: 'how does it work', question: null },
    { text: 'We really like the reporting dashboard a lot', question: null },
    { text: 'So um what is it', question: null },
    {
      text: 'Earlier part. Can the pricing include onboarding support',
      question: 'Can the pricing include onboarding support',
    },
  ])('$text', ({ text, question }) => {
    expect(partialQuestion(text)).toBe(question);
  });

  it('honours minWords', () => {
    expect(partialQuestion('how long is onboarding', 4)).toBe('how long is onboarding');
    expect(partialQuestion('how long is onboarding')).toBeNull();
  });
});
