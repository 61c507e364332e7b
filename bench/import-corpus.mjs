#!/usr/bin/env node
// Opt-in check of the importers on large public documents (not part of CI): the GitHub REST
// OpenAPI documents of the pinned @octokit/openapi package, and the first of them converted to a
// Postman collection by the pinned openapi-to-postmanv2. Every document must import without a
// throw, with as many requests as it has operations. The packages are installed on demand into
// a temporary folder ($KVX_IMPORT_TOOLS to choose it).
//
//   node bench/import-corpus.mjs

import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  convertWithThirdParty,
  countOperations,
  countPostmanRequests,
  countRequests,
  ensurePackages,
  githubDocumentPath,
  loadConverters,
} from './import-tools.mjs';

const dir = ensurePackages();
const kvx = await loadConverters();
let failures = 0;

function check(name, ok, detail) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${detail}`);
  if (!ok) failures++;
}

const generated = path.dirname(githubDocumentPath(dir));
const documents = readdirSync(generated).filter((f) => f.endsWith('.json') && !f.includes('.deref.'));
for (const file of documents) {
  const text = readFileSync(path.join(generated, file), 'utf8');
  const doc = JSON.parse(text);
  const operations = countOperations(doc);
  try {
    const outcome = await kvx.detectAndConvert(text);
    const requests = countRequests(outcome.collection?.items);
    check(file, outcome.detected === 'openapi' && requests === operations, `${outcome.detected}, ${requests} requests of ${operations} operations`);
    const first = kvx.parseOpenApi(text);
    check(`${file} (first operation)`, !!first.url, `${first.method} ${first.url}`);
  } catch (err) {
    check(file, false, `threw ${err?.stack ?? err}`);
  }
}

const githubText = readFileSync(githubDocumentPath(dir), 'utf8');
const postman = await convertWithThirdParty(dir, githubText);
const postmanText = JSON.stringify(postman);
try {
  const expected = countPostmanRequests(postman.item);
  const outcome = await kvx.detectAndConvert(postmanText);
  const requests = countRequests(outcome.collection?.items);
  check('api.github.com as a Postman collection', outcome.detected === 'postman' && requests === expected && expected === countOperations(JSON.parse(githubText)), `${outcome.detected}, ${requests} requests of ${expected}`);
  const first = kvx.parsePostman(postmanText);
  check('api.github.com as a Postman collection (first request)', !!first.url, `${first.method} ${first.url}`);
} catch (err) {
  check('api.github.com as a Postman collection', false, `threw ${err?.stack ?? err}`);
}

console.log(failures === 0 ? 'all documents imported' : `${failures} failure(s)`);
process.exit(failures === 0 ? 0 : 1);
