// The weekly schedule of the clinics; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { QueueingPageProps } from '../core/pageProps';

export const WeeklySchedulePage = comingSoonPage<QueueingPageProps>('الجدول الأسبوعي');
