// The session token of the moment, held in one place for the requests that need it. The workspace
// shell holds its token here while it is shown; sessionRequest reads it when a request is sent.
let current = '';

export function currentSessionToken(): string {
  return current;
}

/** Empty text means signed out: requests then carry no Authorization header. */
export function holdSessionToken(token: string): void {
  current = token;
}
