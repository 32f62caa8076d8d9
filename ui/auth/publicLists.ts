// The public lists of the registration screen (specialties, doctors), read page by page.
import { apiRequest } from '../core/api';

interface PageAnswer<T> {
  data?: T[];
  pagination?: { hasNextPage?: unknown; nextPage?: unknown };
}

// A server that keeps answering "there is a next page" must not keep the screen loading for ever.
export const MAX_LIST_PAGES = 1_000;

/** Every record of a paginated public list, in order; fails with "Unable to load <path>" on a refusal. */
export async function loadPublicList<T>(path: string): Promise<T[]> {
  const records: T[] = [];
  let page = 1;
  for (let pagesRead = 0; pagesRead < MAX_LIST_PAGES; pagesRead++) {
    let answer: PageAnswer<T> | undefined;
    try {
      answer = await apiRequest<PageAnswer<T> | undefined>(`${path}?page=${page}&limit=100`);
    } catch (cause) {
      throw new Error(`Unable to load ${path}`, { cause });
    }
    if (Array.isArray(answer?.data)) records.push(...answer.data);
    const pagination = answer?.pagination;
    if (!pagination || pagination.hasNextPage !== true) return records;
    const next = typeof pagination.nextPage === 'number' && pagination.nextPage !== 0 ? pagination.nextPage : page + 1;
    if (!(next > page)) {
      console.warn(`${path}: page ${page} names page ${String(next)} as the next one; stopped reading the list there`);
      return records;
    }
    page = next;
  }
  console.warn(`${path}: stopped reading the list after ${MAX_LIST_PAGES} pages`);
  return records;
}
