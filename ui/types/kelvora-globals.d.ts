// Values and objects that reach the page from outside the bundle.

/** The settings profile's client values, injected by the build (see vite.config.ts). */
declare const __KELVORA_SETTINGS__: {
  productName: string;
  hostOrigin: string;
  apiOrigin: string;
  publicSiteUrl: string;
  googleIdentityScriptUrl: string;
  googleIdentityOrigin: string;
  whatsAppWebAddress: string;
};

interface KelvoraNativeBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

interface Window {
  /** The desktop host's command bridge, injected at document start inside the host only. */
  __KELVORA_INTERNALS__?: KelvoraNativeBridge;
  /** The desktop host's public alias of the same bridge. */
  __KELVORA__?: KelvoraNativeBridge;
}
