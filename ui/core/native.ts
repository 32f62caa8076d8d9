/** Runs a command of the desktop host; rejects when the page has no host bridge or the host refuses. */
export async function invokeNative(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<unknown> {
  const bridge = await import('./nativeBridge');
  return bridge.invoke(command, args, options);
}
