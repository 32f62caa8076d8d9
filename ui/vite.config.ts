/// <reference types="vitest/config" />
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type HtmlTagDescriptor, type Plugin } from 'vite';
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

// The files of the screen groups, listed in the document for its start script (public/start.js),
// which asks for one list as soon as the document is read: the signed-in groups' (every group the
// entry loads on first use but the sign-in screen's) or the sign-in screen's group's.
function screenGroupFilesPlugin(): Plugin {
  return {
    name: 'kelvora-screen-group-files',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle, chunk: entry }) {
        if (!bundle || !entry) throw new Error('the document is written without its bundle');
        const filesOf = (fileNames: string[], into = new Set<string>()): Set<string> => {
          for (const fileName of fileNames) {
            const chunk = bundle[fileName];
            if (into.has(fileName) || fileName === entry.fileName || chunk?.type !== 'chunk') continue;
            into.add(fileName);
            filesOf(chunk.imports, into);
          }
          return into;
        };
        const groups = entry.dynamicImports.filter((fileName) => bundle[fileName]?.type === 'chunk');
        const facadeOf = (fileName: string) => (bundle[fileName] as { facadeModuleId?: string }).facadeModuleId ?? '';
        const isSignedOut = (fileName: string) => /\/screenGroups\/signedOut\.tsx?$/.test(facadeOf(fileName));
        const isBridge = (fileName: string) => facadeOf(fileName) === BRIDGE_MODULE;
        const signedOut = groups.filter(isSignedOut);
        if (signedOut.length !== 1) throw new Error('the sign-in screen\'s group is not a file of its own');
        const template = (id: string, fileNames: Set<string>): HtmlTagDescriptor => ({
          tag: 'template',
          attrs: { id },
          children: [...fileNames].map((fileName) => ({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: '', href: `./${fileName}` } })),
          injectTo: 'head',
        });
        return [
          template('signed-in-files', filesOf(groups.filter((fileName) => !isSignedOut(fileName) && !isBridge(fileName)))),
          template('signed-out-files', filesOf(signedOut)),
        ];
      },
    },
  };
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
  plugins: [
    react(),
    documentPolicyPlugin(),
    fontsStylesheetPlugin(),
    nativeBridgeChunkPlugin(),
    screenGroupFilesPlugin(),
    faviconPlugin(),
  ],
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
    // A screen group's files are all asked for at once when the group is: a group is then either in
    // or failed as a whole soon after it was asked for, never waiting on a file of it that is asked
    // for only once another has come (the network may be gone by then). No polyfill: the browsers
    // the portal runs in know modulepreload.
    modulePreload: { polyfill: false },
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
