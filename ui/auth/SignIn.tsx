// The sign-in screen: identifier and password through a one-time ticket, or Google in a browser.
import { useCallback, useRef, useState, type FormEvent } from 'react';
import { failureMessage } from '../core/failures';
import { setAsideNotice } from '../core/offline/setAside';
import { signInWithGoogle, signInWithPassword } from './api';
import { AuthCard } from './AuthCard';
import { GoogleSignInButton } from './GoogleSignInButton';

export const signInTexts = {
  heading: 'بوابة العمل',
  intro: 'سجّل الدخول بنفس حساب التطبيق لإدارة المواعيد والعيادات من الكمبيوتر.',
  identifier: 'البريد الإلكتروني أو رقم الهاتف',
  password: 'كلمة المرور',
  submit: 'تسجيل الدخول',
  checking: 'جاري التحقق...',
  divider: 'أو',
  checkingGoogle: 'جاري التحقق من حساب Google...',
  noAccount: 'ليس لديك حساب؟ ',
  register: 'إنشاء حساب جديد',
  signInFailed: 'تعذر تسجيل الدخول. حاول مرة أخرى.',
  googleFailed: 'تعذر تسجيل الدخول بواسطة Google.',
} as const;

const texts = signInTexts;

export function SignIn(props: { setToken: (token: string) => void }) {
  const { setToken } = props;
  const [identifier, setIdentifier] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [checkingPassword, setCheckingPassword] = useState(false);
  const [checkingGoogle, setCheckingGoogle] = useState(false);
  // Refs, not state, guard against a second run: state would lag one rendering behind.
  const passwordRunning = useRef(false);
  const googleRunning = useRef(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (passwordRunning.current) return;
    passwordRunning.current = true;
    setError('');
    setCheckingPassword(true);
    try {
      setToken(await signInWithPassword(identifier, password));
    } catch (failure) {
      setError(failureMessage(failure) || texts.signInFailed);
    } finally {
      passwordRunning.current = false;
      setCheckingPassword(false);
    }
  };

  const onCredential = useCallback(
    async (credential: string) => {
      if (googleRunning.current) return;
      googleRunning.current = true;
      setError('');
      setCheckingGoogle(true);
      try {
        setToken(await signInWithGoogle(credential));
      } catch (failure) {
        setError(failureMessage(failure) || texts.googleFailed);
      } finally {
        googleRunning.current = false;
        setCheckingGoogle(false);
      }
    },
    [setToken],
  );

  const [waitingWork] = useState(setAsideNotice);

  return (
    <AuthCard heading={texts.heading} intro={texts.intro} footer={{ text: texts.noAccount, link: texts.register, to: '/register' }}>
      {waitingWork && <p className="portal-set-aside-line" role="status">{waitingWork}</p>}
      <form className="login-form" onSubmit={submit}>
        <label>
          {texts.identifier}
          <input
            type="text"
            name="identifier"
            autoComplete="username"
            dir="auto"
            required
            value={identifier}
            disabled={checkingPassword}
            onChange={(event) => setIdentifier(event.target.value)}
          />
        </label>
        <label>
          {texts.password}
          <input
            type="password"
            name="password"
            autoComplete="current-password"
            dir="ltr"
            required
            value={password}
            disabled={checkingPassword}
            onChange={(event) => setPassword(event.target.value)}
          />
        </label>
        <button type="submit" className="btn btn-primary" disabled={checkingPassword}>
          {checkingPassword ? texts.checking : texts.submit}
        </button>
        {error && (
          <p className="error" style={{ marginTop: '1rem' }}>
            {error}
          </p>
        )}
      </form>
      <div className="login-divider" aria-hidden="true">
        <span>{texts.divider}</span>
      </div>
      <GoogleSignInButton onCredential={onCredential} />
      {checkingGoogle && <p className="muted google-signin-status">{texts.checkingGoogle}</p>}
    </AuthCard>
  );
}
