// Scripts the test build runs in the page before it starts (KORVANEX_TEST_PAGE_SCRIPT).

const ONBOARDING_KEYS = ['korvanex_has_seen_welcome', 'korvanex_has_seen_tour', 'korvanex_has_loaded_examples'];

/**
 * Marks onboarding as done unless the profile already says otherwise, so the first-run welcome
 * does not cover the screens other tests drive. The default of `startApp`; pass
 * `pageScript: ''` (or a script of your own) to see the first run as a user does.
 */
export const ONBOARDED = `(() => { try { for (const k of ${JSON.stringify(ONBOARDING_KEYS)}) if (localStorage.getItem(k) === null) localStorage.setItem(k, 'true'); } catch (e) {} })();`;

/** Points the help dialog's network diagnostics at local servers ({echo, tls} base URLs). */
export function diagnosticTargets(targets) {
  return `window.__korvanexTestDiagnosticTargets = Object.freeze(${JSON.stringify(targets)});`;
}
