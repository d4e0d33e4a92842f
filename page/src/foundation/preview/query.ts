/** Switches of the preview, read from the page's address. */
export interface PreviewQuery {
  signedOut: boolean;
  calendarOff: boolean;
  update: string | undefined;
}

export function readPreviewQuery(search: string): PreviewQuery {
  const params = new URLSearchParams(search);
  return {
    signedOut: params.has('signedOut'),
    calendarOff: params.get('calendar') === 'off',
    update: params.get('update') ?? undefined,
  };
}
