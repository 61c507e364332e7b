import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';
import { ExportDialog } from '../../../components/import/ExportDialog';
import * as collectionExport from '../../../services/collectionExport';
import { createCollection, createRequest, createRequestItem } from '../../../store/records';

beforeAll(() => installDomStubs());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const withToken = createCollection('Billing', undefined, [
  createRequestItem('Charge', createRequest({ url: 'https://pay.test/charge', auth: { type: 'bearer', bearerToken: 'sk_live_abcdefghijklmnop1234' } })),
]);
const plain = createCollection('Public', undefined, [createRequestItem('Home', createRequest({ url: 'https://site.test/' }))]);

function setup() {
  const onClose = vi.fn();
  const toast = {
    success: vi.spyOn(message, 'success').mockImplementation((() => {}) as never),
    error: vi.spyOn(message, 'error').mockImplementation((() => {}) as never),
    warning: vi.spyOn(message, 'warning').mockImplementation((() => {}) as never),
  };
  renderWithStore(<ExportDialog open onClose={onClose} collections={[withToken, plain]} environments={[]} />, makeStore());
  return { onClose, toast };
}

function choose(name: string) {
  const select = document.querySelector('.ant-tabs-tabpane-active .ant-select-selector') as HTMLElement;
  fireEvent.mouseDown(select);
  const option = [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent?.includes(name)) as HTMLElement;
  fireEvent.click(option);
}

describe('collection tab', () => {
  it('warns about a bearer token while that collection is chosen, and not for one without secrets', async () => {
    setup();
    choose('Billing');
    expect(await screen.findByText('Potential secrets detected')).toBeInTheDocument();
    expect(screen.getByText("Review before sharing. Other secrets may exist that weren't detected.")).toBeInTheDocument();
    choose('Public');
    await waitFor(() => expect(screen.queryByText('Potential secrets detected')).toBeNull());
  });

  it.each([
    { format: 'Korvanex Format (.json)', spy: 'exportToTolvan' as const, answer: { success: true }, toast: 'success', text: 'Collection exported as Korvanex format', closes: true },
    { format: 'cURL commands (.sh)', spy: 'exportCollectionToCurl' as const, answer: { success: true }, toast: 'success', text: 'Collection exported as cURL commands', closes: true },
    {
      format: 'cURL commands (.sh)',
      spy: 'exportCollectionToCurl' as const,
      answer: { success: true, path: '/home/u/Downloads/Billing (1).sh' },
      toast: 'success',
      text: 'Collection exported as cURL commands. Saved to /home/u/Downloads/Billing (1).sh',
      closes: true,
    },
    { format: 'cURL commands (.sh)', spy: 'exportCollectionToCurl' as const, answer: { success: false, error: 'disk full' }, toast: 'error', text: 'Failed to export collection', closes: false },
  ])('$format answering $answer.success: the export runs despite the warning', async ({ format, spy, answer, toast: kind, text, closes }) => {
    const exporter = vi.spyOn(collectionExport, spy).mockResolvedValue(answer);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { onClose, toast } = setup();
    choose('Billing');
    fireEvent.click(screen.getByText(format));
    fireEvent.click(screen.getAllByRole('button', { name: /Export/ })[0]);
    await waitFor(() => expect(toast[kind as 'success' | 'error']).toHaveBeenCalledWith(text));
    expect(exporter).toHaveBeenCalledWith(withToken);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });
});
