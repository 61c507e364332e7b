// The harness other tests import: `import { startApp, startEchoServer } from '../lib/index.mjs'`.
export * from './harness.mjs';
export * from './page.mjs';
export { startEchoServer } from './echo-server.mjs';
export { ONBOARDED, diagnosticTargets } from './pageScript.mjs';
export { storeSlicesAndReload, requestRecord } from './screens.mjs';
