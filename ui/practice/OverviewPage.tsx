// The overview of the practice; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { ReadingPageProps } from '../core/pageProps';

export const OverviewPage = comingSoonPage<ReadingPageProps>('نظرة عامة');
