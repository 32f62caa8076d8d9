// Built as a module of its own and loaded only on the first native command, so that an ordinary
// browser never evaluates it. It adds nothing to the host's bridge: the arguments go through as given.
export async function invoke(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<unknown> {
  return window.__KELVORA_INTERNALS__!.invoke(command, args, options);
}
