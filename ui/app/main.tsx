// Start-up: the order matters. The fetch replacement is in place before the first request (the
// ticket exchange included), and the first rendering waits for the exchange, so that the root
// element reads the exchanged token at once.
import '../styles/index.css';
import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installApiRouting } from '../core/desktop';
import './outboxKinds';
import { PortalApp } from './PortalApp';
import { persistOptions, queryClient } from '../core/queryClient';
import { consumePortalTicket } from '../core/session';

async function start(): Promise<void> {
  installApiRouting();
  try {
    await consumePortalTicket();
  } catch {
    // A failed exchange leaves the user signed out; the sign-in screen says all there is to say.
  }
  const root = document.getElementById('root');
  if (!root) throw new Error('The page has no #root element');
  createRoot(root).render(
    <StrictMode>
      <PersistQueryClientProvider client={queryClient} persistOptions={persistOptions}>
        <PortalApp />
      </PersistQueryClientProvider>
    </StrictMode>,
  );
}

void start();
