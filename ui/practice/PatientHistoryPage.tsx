// A patient's history of appointments; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { ReadingPageProps } from '../core/pageProps';

export const PatientHistoryPage = comingSoonPage<ReadingPageProps>('سجل المريض');
