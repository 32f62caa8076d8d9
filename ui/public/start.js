// Asks for the files of the screen groups the start will need: the signed-in groups' when a session
// is stored (or a sign-in ticket came with the address), the sign-in screen's otherwise. A classic
// script that runs as the parser meets it, after the lists in the head: the files are asked for
// before the entry runs, whatever the order the entry and this script arrive in, and a network that
// goes once they have come does not keep the entry from them. The build writes both lists into the
// document as templates; the key is the session token's in core/session.ts.
let signedIn = location.hash.includes('portalTicket=');
try {
  signedIn ||= Boolean(localStorage.getItem('kelvora.portal.token'));
} catch {
  // Storage refused: no session can be stored either.
}
const files = document.getElementById(signedIn ? 'signed-in-files' : 'signed-out-files');
if (files instanceof HTMLTemplateElement) document.head.append(files.content.cloneNode(true));
