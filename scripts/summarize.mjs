// Sums the results of every suite in a folder into one closing line: "N passed, N failed".
import fs from 'node:fs';
import path from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
const report = (name, p, f) => {
  console.log(`${name}: ${p} passed, ${f} failed`);
  passed += p;
  failed += f;
};
const read = (name) => {
  const file = path.join(dir, name);
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
};

const junit = read('ctest.xml');
if (junit !== null) {
  const m = /<testsuite\b[^>]*>/.exec(junit);
  const attr = (k) => Number((new RegExp(`\\b${k}="(\\d+)"`).exec(m ? m[0] : '') || [0, 0])[1]);
  const total = attr('tests');
  const bad = attr('failures') + attr('errors');
  report('ctest', total - bad - attr('skipped'), bad);
} else {
  report('ctest (no results)', 0, 1);
}

const vitest = read('vitest.json');
if (vitest !== null) {
  const v = JSON.parse(vitest);
  const suiteErrors = (v.testResults || []).filter((r) => r.status === 'failed' && (r.assertionResults || []).length === 0).length;
  report('vitest', v.numPassedTests, v.numFailedTests + suiteErrors);
} else {
  report('vitest (no results)', 0, 1);
}

const statics = read('static.txt');
if (statics !== null) {
  const [, p, f] = statics.trim().split(/\s+/);
  report('type check and lint', Number(p), Number(f));
}

const tap = read('e2e.tap');
if (tap !== null) {
  const num = (k) => Number((new RegExp(`^# ${k} (\\d+)`, 'm').exec(tap) || [0, 0])[1]);
  report('e2e', num('pass'), num('fail') + num('cancelled'));
} else if (fs.existsSync(path.join(process.cwd(), 'e2e', 'tests'))) {
  report('e2e (no results)', 0, 1);
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
