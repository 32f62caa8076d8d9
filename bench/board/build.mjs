// Builds the harness with the portal's own build configuration (the same settings, policy and
// production React), into the folder given as the only argument.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, '../../ui');
const requireFromUi = createRequire(path.join(ui, 'package.json'));
const { build } = await import(pathToFileURL(requireFromUi.resolve('vite')).href);

// The harness lives outside ui/: its own package imports resolve as if made from inside ui/.
const resolveFromUi = {
  name: 'bench-resolve-from-ui',
  enforce: 'pre',
  resolveId(source, importer, options) {
    if (!importer || importer.startsWith(ui) || source.startsWith('.') || source.startsWith('/') || source.startsWith('\0')) return null;
    return this.resolve(source, path.join(ui, 'app/main.tsx'), { ...options, skipSelf: true });
  },
};

await build({
  configFile: path.join(ui, 'vite.config.ts'),
  root: path.join(here, 'harness'),
  logLevel: 'warn',
  plugins: [resolveFromUi],
  build: { outDir: process.argv[2], emptyOutDir: true },
});
