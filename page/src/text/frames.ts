// Prompts put outside text (repository files, program output, earlier replies) between tags such as
// <test_output> … </test_output>. Such text must never close its frame early: a closing tag of the
// frame, or of a frame around it, inside the text would end the data there and let the rest read as
// instructions.

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

const patterns = new Map<string, RegExp>();

function closingTagPattern(names: readonly string[]): RegExp {
  const key = names.join('\n');
  let pattern = patterns.get(key);
  if (!pattern) {
    // Any case, blanks after "</", and the name ending at a blank, ">" or the end of the text.
    const alternatives = names.map(escapeRegExp).join('|');
    pattern = new RegExp(`<(?=/\\s*(?:${alternatives})(?:[\\s>]|$))`, 'gi');
    patterns.set(key, pattern);
  }
  return pattern;
}

/**
 * The text with the "<" of every closing tag of the named frames written "&lt;". Everything else
 * stays byte for byte, so code keeps its `a < b` and other tags.
 */
export function escapeClosingTags(text: string, names: readonly string[]): string {
  if (!text.includes('<')) return text;
  return text.replace(closingTagPattern(names), '&lt;');
}

/** "&", "<" and ">" written as entities, for reference data that is never read back as markup. */
export function escapeMarkup(text: string): string {
  return text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
}
