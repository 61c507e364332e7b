import { describe, expect, it } from 'vitest';
import { act } from '@testing-library/react';
import { useAppSelector } from '../../../store/hooks';
import { beforeFirstScreen } from '../../../components/app/firstScreen';
import { makeStore, renderWithStore } from './renderWithStore';

describe('before the first screen', () => {
  it.each([
    ['a first run: the default environment is made and active', [], ['Default']],
    ['environments stored: nothing changes', [{ id: 'e1', name: 'Staging', variables: {} }], ['Staging']],
  ])('%s', (_name, stored, expected) => {
    const store = makeStore((s) => ({ ...s, environment: { environments: stored, activeEnvironmentId: stored[0]?.id ?? null } }));
    // What the first screen's environment picker draws, each time it is drawn.
    const drawn: string[][] = [];
    function Picker() {
      const names = useAppSelector((s) => s.environment.environments.map((e) => e.name).join());
      drawn.push(names ? names.split(',') : []);
      return null;
    }
    act(() => beforeFirstScreen(store));
    renderWithStore(<Picker />, store);
    const { environments, activeEnvironmentId } = store.getState().environment;
    expect(environments.map((e) => e.name)).toEqual(expected);
    expect(activeEnvironmentId).toBe(environments[0].id);
    // Drawn once, already with it.
    expect(drawn).toEqual([expected]);
  });
});
