// The root element: holds the session token and chooses the top-level screen by the URL hash.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { HashRouter, Navigate, Route, Routes } from 'react-router';
import { ToastContainer } from 'react-toastify';
import { Register } from '../auth/Register';
import { SignIn } from '../auth/SignIn';
import { applySessionToken, readStoredToken } from '../core/session';
import { WorkspaceShell, type SetTokenOptions } from './shell/WorkspaceShell';

export function PortalApp() {
  const queryClient = useQueryClient();
  const [token, setTokenState] = useState(readStoredToken);
  // Set for the one sign-out that follows a session the service ended with work set aside, and for
  // the start: work set aside waits for its account across a restart on the sign-in screen, which
  // names it (another account signing in discards it).
  const keepSetAside = useRef(true);

  // Only text is a token; anything else an answer might carry means no session.
  const setToken = useCallback((next: string, options?: SetTokenOptions) => {
    keepSetAside.current = options?.keepSetAside === true;
    setTokenState(typeof next === 'string' ? next : '');
  }, []);

  // Runs after the first rendering too: a start without a session removes what an earlier session left,
  // but for work set aside for its account.
  useEffect(() => {
    applySessionToken(token, queryClient, keepSetAside.current);
    keepSetAside.current = false;
  }, [token, queryClient]);

  const signedIn = token !== '';
  return (
    <>
      <ToastContainer position="bottom-right" rtl />
      <HashRouter>
        <Routes>
          <Route path="/login" element={signedIn ? <Navigate to="/dashboard" replace /> : <SignIn setToken={setToken} />} />
          <Route path="/register" element={signedIn ? <Navigate to="/dashboard" replace /> : <Register />} />
          <Route
            path="/dashboard/*"
            element={signedIn ? <WorkspaceShell token={token} setToken={setToken} /> : <Navigate to="/login" replace />}
          />
          <Route path="*" element={<Navigate to={signedIn ? '/dashboard' : '/login'} replace />} />
        </Routes>
      </HashRouter>
    </>
  );
}
