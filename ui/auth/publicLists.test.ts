import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadPublicList, MAX_LIST_PAGES } from './publicLists';

type Page = { data?: unknown[]; pagination?: { hasNextPage?: boolean; nextPage?: number } };

/** A list endpoint that answers the given pages by page number, and records what was asked. */
function stubListEndpoint(pages: Record<number, Page | number>) {
  const asked: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL) => {
      const address = String(input);
      asked.push(address);
      const page = Number(new URL(address, 'http://x').searchParams.get('page'));
      const answer = pages[page] ?? pages[0];
      if (typeof answer === 'number') return new Response('', { status: answer });
      return new Response(JSON.stringify(answer), { status: 200 });
    }),
  );
  return asked;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('loadPublicList', () => {
  it('reads every page in order', async () => {
    const asked = stubListEndpoint({
      1: { data: [{ id: 1 }], pagination: { hasNextPage: true, nextPage: 2 } },
      2: { data: [{ id: 2 }, { id: 3 }], pagination: { hasNextPage: true, nextPage: 3 } },
      3: { data: [{ id: 4 }], pagination: { hasNextPage: false, nextPage: 0 } },
    });
    await expect(loadPublicList('/api/specialties')).resolves.toEqual([{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }]);
    expect(asked).toEqual([
      '/api/specialties?page=1&limit=100',
      '/api/specialties?page=2&limit=100',
      '/api/specialties?page=3&limit=100',
    ]);
  });

  it('moves to the following page when nextPage is missing or 0', async () => {
    const asked = stubListEndpoint({
      1: { data: [{ id: 'a' }], pagination: { hasNextPage: true } },
      2: { data: [{ id: 'b' }], pagination: { hasNextPage: true, nextPage: 0 } },
      3: { pagination: { hasNextPage: false } },
    });
    await expect(loadPublicList('/api/doctors')).resolves.toEqual([{ id: 'a' }, { id: 'b' }]);
    expect(asked).toHaveLength(3);
  });

  it('ends at a page without pagination', async () => {
    stubListEndpoint({ 1: { data: [{ id: 1 }] } });
    await expect(loadPublicList('/api/doctors')).resolves.toEqual([{ id: 1 }]);
  });

  it('fails naming the path when a page is refused', async () => {
    stubListEndpoint({ 1: { data: [{ id: 1 }], pagination: { hasNextPage: true } }, 2: 500 });
    await expect(loadPublicList('/api/doctors')).rejects.toThrow('Unable to load /api/doctors');
  });

  it.each([
    ['names the same page again', { data: [{ id: 1 }], pagination: { hasNextPage: true, nextPage: 1 } }],
    ['names an earlier page', { data: [{ id: 1 }], pagination: { hasNextPage: true, nextPage: -3 } }],
  ])('stops and warns when a page %s', async (_case, page) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const asked = stubListEndpoint({ 1: page });
    await expect(loadPublicList('/api/specialties')).resolves.toEqual([{ id: 1 }]);
    expect(asked).toHaveLength(1);
    expect(warn).toHaveBeenCalledOnce();
  });

  it('stops after the page limit when the server never says the list is over', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const asked = stubListEndpoint({ 0: { data: [], pagination: { hasNextPage: true } } });
    await expect(loadPublicList('/api/specialties')).resolves.toEqual([]);
    expect(asked).toHaveLength(MAX_LIST_PAGES);
    expect(warn).toHaveBeenCalledOnce();
  });
});
