// The doctor's professional profile; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { WritingPageProps } from '../core/pageProps';

export const ProfilePage = comingSoonPage<WritingPageProps>('الملف المهني');
