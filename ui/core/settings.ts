// Configuration is fixed at build time from the settings profile (see vite.config.ts).
export const settings = Object.freeze({ ...__KELVORA_SETTINGS__ });

export type Settings = typeof settings;
