// The chats with patients; a placeholder until the page is built.
import { comingSoonPage } from '../core/ComingSoonPage';
import type { ChatsPageProps } from '../core/pageProps';

export const ChatsPage = comingSoonPage<ChatsPageProps>('الدردشة');
