// ESLint's TypeScript support, kept in a package of its own: typescript-eslint
// reads TypeScript through the compiler's JavaScript interface, which
// TypeScript 7 no longer has, so it gets the last TypeScript that does (6.0,
// the same language) here, while the pages still build with TypeScript 7.
export { default as js } from '@eslint/js';
export { default as tseslint } from 'typescript-eslint';
