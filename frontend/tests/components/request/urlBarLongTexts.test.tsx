// The environment button and its popover with an environment whose name, a variable's name and a
// value are 900 KB each: drawn by their start, the record unchanged.

import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { addEnvironment, setActiveEnvironment } from '../../../store/environmentSlice';
import { WorkspacePanel } from '../../../components/panels/WorkspacePanel';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.mock('../../../components/panels/ResponseViewer', () => ({
  ResponseViewer: ({ className }: { className?: string }) => <div className={className} />,
}));

vi.setConfig({ testTimeout: 120000 });
beforeAll(() => installDomStubs());

describe('the environment button with very long names', () => {
  it('draws the name, the variables and the values by their start', async () => {
    const [name, key, value] = ['e'.repeat(900_000), `k${'k'.repeat(900_000)}`, 'v'.repeat(900_000)];
    const store = makeStore();
    act(() => {
      store.dispatch(addEnvironment({ name, variables: { [key]: 'short', plain: value } }));
      store.dispatch(setActiveEnvironment(store.getState().environment.environments[0].id));
    });
    renderWithStore(<WorkspacePanel />, store);
    const button = screen.getByText(`${'e'.repeat(300)}…`).closest('button')!;
    fireEvent.click(button);
    const popover = await waitFor(() => {
      const found = document.querySelector('.ant-popover');
      expect(found?.textContent).toContain('Variables in');
      return found!;
    });
    const text = popover.textContent!;
    expect(text.length).toBeLessThan(5000);
    expect(text).toContain(`Variables in "${'e'.repeat(300)}…":`);
    expect(text).toContain(`{{k${'k'.repeat(299)}…}}`);
    expect(text).toContain(`→ ${'v'.repeat(300)}…`);
    expect(store.getState().environment.environments[0].variables).toEqual({ [key]: 'short', plain: value });
  });
});
