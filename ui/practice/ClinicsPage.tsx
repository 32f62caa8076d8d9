// The clinics of the practice; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { WritingPageProps } from '../core/pageProps';

export const ClinicsPage = comingSoonPage<WritingPageProps>('العيادات');
