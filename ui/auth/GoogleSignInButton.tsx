import { useEffect, useRef, useState } from 'react';
import { isDesktopHost } from '../core/desktop';
import { loadGoogleSignInConfig } from './api';
import { availableCardWidth, googleAccountsId, googleButtonWidth, loadGoogleIdentityScript } from './googleIdentity';

/** Google's "continue with" button; stays hidden inside the desktop host and whenever set-up fails. */
export function GoogleSignInButton(props: { onCredential: (credential: string) => void }) {
  const container = useRef<HTMLDivElement>(null);
  const latestHandler = useRef(props.onCredential);
  const [shown, setShown] = useState(false);

  // Google keeps the callback given at initialisation; it reaches the newest handler through this ref.
  useEffect(() => {
    latestHandler.current = props.onCredential;
  }, [props.onCredential]);

  useEffect(() => {
    if (isDesktopHost()) return;
    let active = true;
    const setUp = async () => {
      try {
        const config = await loadGoogleSignInConfig();
        const clientId = config?.clientId;
        if (!active || !config?.enabled || typeof clientId !== 'string' || clientId === '') return;
        await loadGoogleIdentityScript();
        const element = container.current;
        if (!active || !element) return;
        const google = googleAccountsId();
        if (!google) throw new Error('Google Identity Services is not available');
        google.initialize({
          client_id: clientId,
          callback: (response) => {
            if (response?.credential) latestHandler.current(response.credential);
          },
        });
        element.replaceChildren();
        google.renderButton(element, {
          type: 'standard',
          theme: 'outline',
          size: 'large',
          shape: 'rectangular',
          text: 'continue_with',
          locale: 'ar',
          width: googleButtonWidth(availableCardWidth(element)),
        });
        setShown(true);
      } catch {
        // Without Google the password sign-in still works; the button simply stays hidden.
        if (active) setShown(false);
      }
    };
    void setUp();
    return () => {
      active = false;
    };
  }, []);

  return <div ref={container} className={shown ? 'google-signin-wrap' : 'google-signin-wrap is-hidden'} />;
}
