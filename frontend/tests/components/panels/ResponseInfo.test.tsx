import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup } from '@testing-library/react';
import { ResponseInfo } from '../../../components/panels/ResponseInfo';
import { createRequest } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { renderWithStore } from '../app/renderWithStore';

beforeAll(() => installDomStubs());
afterEach(cleanup);

const response = { body: '', metadata: { status: 200, time_ms: 5, headers: {}, size_bytes: 0 } };

describe('ResponseInfo request details', () => {
  it.each([
    ['a short URL is one line of text', 'https://h.test/users', 0],
    ['a 900 KB URL is laid out a part at a time', `https://h.test/${'a'.repeat(900_000)}`, 2],
  ])('%s', (_case, url, minParts) => {
    renderWithStore(<ResponseInfo response={response} isJson={false} parsed={null} editorTheme="vs" request={createRequest({ url })} />);
    const shown = document.querySelector('.request-details-url')!;
    expect(shown.textContent).toBe(url);
    const parts = shown.querySelectorAll('[data-start]').length;
    if (minParts === 0) expect(parts).toBe(0);
    else expect(parts).toBeGreaterThanOrEqual(minParts);
  });
});
