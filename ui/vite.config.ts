/// <reference types="vitest/config" />
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';
import { renderFaviconPng } from './tools/favicon';
import { bundledFontFaces, fontFaceCss } from './tools/fonts';
import { BUNDLED_FONTS, clientSettings, documentPolicy, readSettingsProfile, settingsProfilePath } from './tools/settings';

const uiFolder = dirname(fileURLToPath(import.meta.url));
const profilePath = settingsProfilePath(uiFolder);
const settings = readSettingsProfile(profilePath);

const POLICY_PLACEHOLDER = '__KELVORA_DOCUMENT_POLICY__';
const FONTS_PLACEHOLDER = '__KELVORA_FONTS_STYLESHEET_URL__';
const BRIDGE_MODULE = resolve(uiFolder, 'core/nativeBridge.ts');

function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The entry document carries the document policy built from the profile. The development server
// drops it: its hot-reload preamble is an inline script that the policy would refuse.
function documentPolicyPlugin(): Plugin {
  let serving = false;
  return {
    name: 'kelvora-document-policy',
    configResolved(config) {
      serving = config.command === 'serve';
    },
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        if (!html.includes(POLICY_PLACEHOLDER)) throw new Error('index.html lacks the document policy placeholder');
        if (serving) return html.replace(/\s*<meta http-equiv="Content-Security-Policy"[^>]*>/, '');
        return html.replace(POLICY_PLACEHOLDER, escapeAttribute(documentPolicy(settings)));
      },
    },
  };
}

// The stylesheet's fonts follow the profile: either it imports the web font service's stylesheet,
// or the import gives way to the portal's own @font-face rules, whose WOFF2 files join the output.
function fontsStylesheetPlugin(): Plugin {
  const importRule = `@import url("${FONTS_PLACEHOLDER}");`;
  return {
    name: 'kelvora-fonts-stylesheet',
    enforce: 'pre',
    transform(code, id) {
      if (!/\.css(\?|$)/.test(id) || !code.includes(FONTS_PLACEHOLDER)) return null;
      if (settings.fontsStylesheetUrl !== BUNDLED_FONTS)
        return { code: code.split(FONTS_PLACEHOLDER).join(settings.fontsStylesheetUrl), map: null };
      if (!code.includes(importRule)) throw new Error(`${id}: the fonts placeholder must stand in ${importRule}`);
      // Appended, not put in place of the import: rules before the remaining @imports would void them.
      return { code: `${code.replace(importRule, '')}\n${fontFaceCss(bundledFontFaces())}\n`, map: null };
    },
  };
}

// The native bridge module is a file of the output even before any screen imports it, so the
// desktop host's table always has the same code files; screens reach it by dynamic import only.
function nativeBridgeChunkPlugin(): Plugin {
  return {
    name: 'kelvora-native-bridge-chunk',
    apply: 'build',
    buildStart() {
      this.emitFile({ type: 'chunk', id: BRIDGE_MODULE, preserveSignature: 'strict' });
    },
  };
}

function outputName(chunk: { facadeModuleId: string | null }, otherwise: string): string {
  return chunk.facadeModuleId === BRIDGE_MODULE ? 'assets/core-[hash].js' : otherwise;
}

// favicon.png is rasterised from the one logo rather than kept as a binary file.
function faviconPlugin(): Plugin {
  return {
    name: 'kelvora-favicon',
    configureServer(server) {
      server.middlewares.use('/favicon.png', (_request, response) => {
        response.setHeader('Content-Type', 'image/png');
        response.end(renderFaviconPng());
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'favicon.png', source: renderFaviconPng() });
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [react(), documentPolicyPlugin(), fontsStylesheetPlugin(), nativeBridgeChunkPlugin(), faviconPlugin()],
  define: {
    __KELVORA_SETTINGS__: JSON.stringify(clientSettings(settings)),
  },
  // In development the page's own origin answers /api by passing it on to the local service.
  server: { host: '127.0.0.1', proxy: { '/api': settings.apiOrigin } },
  preview: { host: '127.0.0.1' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    // No inline polyfill and no preload links: the document must stay free of inline scripts.
    modulePreload: false,
    // Every file of the output goes into the host's embedded table; nothing is split off as a file of
    // its own except the font files, which stay WOFF2 so that unicode-range fetches only what a page needs.
    assetsInlineLimit: (file) => !file.endsWith('.woff2'),
    chunkSizeWarningLimit: 4096,
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: (chunk) => outputName(chunk, 'assets/index-[hash].js'),
        chunkFileNames: (chunk) => outputName(chunk, 'assets/[name]-[hash].js'),
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    // The kinds of queued work are registered as at the program's start.
    setupFiles: ['./app/outboxKinds.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
