/** The message a failure carries, or empty text when it carries none (screens then show their own). */
export function failureMessage(failure: unknown): string {
  if (failure && typeof failure === 'object' && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return '';
}
