/** The system named in feedback. Norvu runs on Linux; the distribution's version is not sent. */
export function osLabel(): string {
  return 'Linux';
}
