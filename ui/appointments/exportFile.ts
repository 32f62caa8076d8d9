// The export's rules as plain operations: local calendar dates, the range the dialog proposes, the
// file name, and handing the bytes to the web view's download facility.

const pad = (value: number) => String(value).padStart(2, '0');

/** YYYY-MM-DD of the date's local calendar day, or empty text for an invalid date. */
export function toIsoDate(date: Date): string {
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) return '';
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The first of the current month to today. */
export function defaultExportRange(today: Date = new Date()): { from: string; to: string } {
  return { from: toIsoDate(new Date(today.getFullYear(), today.getMonth(), 1)), to: toIsoDate(today) };
}

export function fallbackExportName(from: string, to: string): string {
  return `appointments-${from}-to-${to}.xlsx`;
}

/** The quoted name that first follows `filename=` in the header, else the name built from the range. */
export function exportFileName(contentDisposition: string | null | undefined, from: string, to: string): string {
  const quoted = /filename=\s*"([^"]*)"/i.exec(contentDisposition ?? '');
  return quoted && quoted[1] !== '' ? quoted[1] : fallbackExportName(from, to);
}

/** How long the temporary address outlives the click: the engine reads it after the click returns. */
export const DOWNLOAD_ADDRESS_LIFETIME_MS = 10_000;

export function saveDownload(bytes: Blob, fileName: string): void {
  const address = URL.createObjectURL(bytes);
  const link = document.createElement('a');
  link.href = address;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), DOWNLOAD_ADDRESS_LIFETIME_MS);
}
