// The frame the two signed-out screens share: the home link, the card with its
// header, and the centred footer link to the other screen.
import type { CSSProperties, ReactNode } from 'react';
import { Link } from 'react-router';
import { settings } from '../core/settings';

export const authCardTexts = {
  homeLink: 'العودة إلى الصفحة الرئيسية',
  kicker: 'Kelvora',
} as const;

export function AuthCard(props: {
  heading: string;
  intro: string;
  cardStyle?: CSSProperties;
  footer: { text: string; link: string; to: string };
  children: ReactNode;
}) {
  return (
    <div className="login-view">
      <a className="home-link" href={settings.publicSiteUrl}>
        {authCardTexts.homeLink}
      </a>
      <div className="glass-panel login-card" style={props.cardStyle}>
        <div className="login-header">
          <div className="portal-kicker">{authCardTexts.kicker}</div>
          <h1>{props.heading}</h1>
          <p className="muted">{props.intro}</p>
        </div>
        {props.children}
        <div style={{ textAlign: 'center', marginTop: '1.5rem' }}>
          <p className="muted" style={{ fontSize: '0.9rem' }}>
            {props.footer.text}
            <Link to={props.footer.to} style={{ fontWeight: 'bold' }}>
              {props.footer.link}
            </Link>
          </p>
        </div>
      </div>
    </div>
  );
}
