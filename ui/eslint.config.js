// Lint for the portal client: TypeScript's and React's hook rules, and the one direction of imports,
// app/ → feature folders → core/.
import js from '@eslint/js';
import { defineConfig, globalIgnores } from 'eslint/config';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// auth/ counts as a feature: it may use core/ and nothing else of the client.
const features = ['auth', 'appointments', 'practice', 'team', 'communication'];

// A folder may import itself, the given folders and packages; anything else of ui/ is refused.
// `from: '.'` with exceptions reads as "only these", so a new top folder is refused until named here.
function importsOnly(target, allowed, message) {
  return {
    target: `./${target}`,
    from: '.',
    except: [`./${target}`, ...allowed.map((folder) => `./${folder}`), './node_modules'],
    message,
  };
}

const layerZones = [
  importsOnly('core', [], 'core/ imports only core/.'),
  ...features.map((feature) =>
    importsOnly(feature, ['core'], 'A feature folder imports only itself and core/; app/ wires features together.'),
  ),
];

export default defineConfig([
  globalIgnores(['dist']),
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.json'] })],
      // The cycle rule reads the imported modules themselves: TypeScript files through TypeScript's parser.
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
    },
    rules: {
      // As the compiler's own unused-parameter check: a leading underscore marks a parameter kept for its type.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Every finding fails the lint, stale effect dependencies included.
      'react-hooks/exhaustive-deps': 'error',
      // The direction rule only sees imports it can resolve, so an unresolved one is an error too.
      'import-x/no-unresolved': 'error',
      'import-x/no-restricted-paths': ['error', { basePath: import.meta.dirname, zones: layerZones }],
      // Modules that import each other, however indirectly, load in an order nobody chose.
      'import-x/no-cycle': 'error',
    },
  },
]);
