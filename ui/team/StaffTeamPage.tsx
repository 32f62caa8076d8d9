// The doctor's staff; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { WritingPageProps } from '../core/pageProps';

export const StaffTeamPage = comingSoonPage<WritingPageProps>('فريق العمل');
