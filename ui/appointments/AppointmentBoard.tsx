// The appointment board; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { QueueingPageProps } from '../core/pageProps';

export const AppointmentBoard = comingSoonPage<QueueingPageProps>('المواعيد');
