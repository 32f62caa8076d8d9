// Asks, as soon as the document is read, for the files of the screen groups the start will need: the
// signed-in groups' when a session is stored (or a sign-in ticket came with the address), the sign-in
// screen's otherwise. The entry is still on its way then, so a network that goes as soon as the entry
// has run finds these files in already. The build writes both lists into the document as templates;
// the key is the session token's in core/session.ts.
let signedIn = location.hash.includes('portalTicket=');
try {
  signedIn ||= Boolean(localStorage.getItem('kelvora.portal.token'));
} catch {
  // Storage refused: no session can be stored either.
}
const files = document.getElementById(signedIn ? 'signed-in-files' : 'signed-out-files');
if (files instanceof HTMLTemplateElement) document.head.append(files.content.cloneNode(true));
