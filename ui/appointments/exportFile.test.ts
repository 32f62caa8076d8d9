import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultExportRange, exportFileName, saveDownload, toIsoDate } from './exportFile';

describe('toIsoDate', () => {
  it.each([
    ['a day in May', new Date(2025, 4, 17, 23, 59), '2025-05-17'],
    ['the first of January, just after midnight', new Date(2025, 0, 1, 0, 0, 1), '2025-01-01'],
    ['a year before 1000', new Date(999, 11, 31), '0999-12-31'],
    ['an invalid date', new Date('not a date'), ''],
  ])('%s', (_case, date, iso) => {
    expect(toIsoDate(date)).toBe(iso);
  });
});

describe('the range the dialog proposes', () => {
  it.each([
    ['17 May 2025', new Date(2025, 4, 17, 15), { from: '2025-05-01', to: '2025-05-17' }],
    ['the first of a month', new Date(2025, 5, 1, 8), { from: '2025-06-01', to: '2025-06-01' }],
    ['the last evening of a year', new Date(2025, 11, 31, 23, 30), { from: '2025-12-01', to: '2025-12-31' }],
  ])('on %s', (_case, today, range) => {
    expect(defaultExportRange(today)).toEqual(range);
  });
});

describe('the file name', () => {
  it.each<[string, string | null, string]>([
    ['the quoted name of the header', 'attachment; filename="appointments-2025-05-01-to-2025-05-17.xlsx"', 'appointments-2025-05-01-to-2025-05-17.xlsx'],
    ['another quoted name', 'attachment; filename="سجل.xlsx"', 'سجل.xlsx'],
    ['the first quoted name after filename=', 'attachment; filename*=UTF-8\'\'x.xlsx; filename="b.xlsx"; filename="c.xlsx"', 'b.xlsx'],
    ['no header (or one the page may not read)', null, 'appointments-2025-05-01-to-2025-05-17.xlsx'],
    ['a name without quotes', 'attachment; filename=plain.xlsx', 'appointments-2025-05-01-to-2025-05-17.xlsx'],
    ['an empty quoted name', 'attachment; filename=""', 'appointments-2025-05-01-to-2025-05-17.xlsx'],
    ['a header without a name', 'attachment', 'appointments-2025-05-01-to-2025-05-17.xlsx'],
  ])('%s', (_case, header, name) => {
    expect(exportFileName(header, '2025-05-01', '2025-05-17')).toBe(name);
  });
});

describe('saveDownload', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('clicks a link to a temporary address once, removes it, and releases the address afterwards', () => {
    vi.useFakeTimers();
    const create = vi.fn(() => 'blob:kelvora/1');
    const revoke = vi.fn();
    vi.stubGlobal('URL', { ...URL, createObjectURL: create, revokeObjectURL: revoke });
    const clicks: Array<{ href: string; download: string; attached: boolean }> = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download, attached: this.isConnected });
    });
    const bytes = new Blob(['x']);
    saveDownload(bytes, 'appointments-a-to-b.xlsx');
    expect(create).toHaveBeenCalledWith(bytes);
    expect(clicks).toEqual([{ href: 'blob:kelvora/1', download: 'appointments-a-to-b.xlsx', attached: true }]);
    expect(document.querySelector('a[download]')).toBeNull();
    expect(revoke).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(revoke).toHaveBeenCalledWith('blob:kelvora/1');
    click.mockRestore();
  });
});
