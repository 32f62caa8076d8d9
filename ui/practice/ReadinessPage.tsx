// What the practice still needs before it is published; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { ReadingPageProps } from '../core/pageProps';

export const ReadinessPage = comingSoonPage<ReadingPageProps>('جاهزية العيادة');
