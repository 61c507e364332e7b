import { describe, expect, it } from 'vitest';
import {
  addEnvironment,
  addVariable,
  applyEnvironmentsSnapshot,
  deleteEnvironment,
  deleteVariable,
  environmentReducer,
  importEnvironments,
  initializeDefaultEnvironment,
  setActiveEnvironment,
  updateVariable,
} from '../../store/environmentSlice';
import { createEnvironmentState, type Environment, type EnvironmentState } from '../../store/records';

const three = (active: string): EnvironmentState => ({
  environments: [
    { id: 'a', name: 'A', variables: { x: '1', y: '2' } },
    { id: 'b', name: 'B', variables: {} },
    { id: 'c', name: 'C', variables: {} },
  ],
  activeEnvironmentId: active,
});

describe('environment slice', () => {
  it('makes only the first added environment active', () => {
    let s = environmentReducer(createEnvironmentState(), addEnvironment({ name: 'One' }));
    s = environmentReducer(s, addEnvironment({ name: 'Two', variables: { k: 'v' } }));
    expect(s.activeEnvironmentId).toBe(s.environments[0].id);
    expect(s.environments.map((e) => e.variables)).toEqual([{}, { k: 'v' }]);
  });

  it.each([
    ['active first of three', three('a'), 'a', 'b'],
    ['active third of three', three('c'), 'c', 'a'],
    ['inactive one', three('a'), 'b', 'a'],
    ['the only one', { environments: [{ id: 'a', name: 'A', variables: {} }], activeEnvironmentId: 'a' }, 'a', null],
    ['unknown id', three('b'), 'zz', 'b'],
  ])('deleteEnvironment: %s', (_t, start, id, active) => {
    expect(environmentReducer(start, deleteEnvironment(id)).activeEnvironmentId).toBe(active);
  });

  it.each([
    ['rename keeps the value under the new key', { oldKey: 'x', newKey: 'z', value: '1' }, { y: '2', z: '1' }],
    ['rename onto an existing key overwrites it', { oldKey: 'x', newKey: 'y', value: '9' }, { y: '9' }],
    ['same key sets the value in place', { oldKey: 'x', newKey: 'x', value: '5' }, { x: '5', y: '2' }],
  ])('updateVariable: %s', (_t, p, vars) => {
    expect(environmentReducer(three('a'), updateVariable({ environmentId: 'a', ...p })).environments[0].variables).toEqual(vars);
  });

  it('treats object-property names as ordinary variable names', () => {
    let s = environmentReducer(three('a'), addVariable({ environmentId: 'a', key: '__proto__', value: 'p' }));
    s = environmentReducer(s, addVariable({ environmentId: 'a', key: 'constructor', value: 'c' }));
    const vars = s.environments[0].variables;
    expect(Object.getPrototypeOf(vars)).toBe(Object.prototype);
    expect(Object.keys(vars)).toEqual(['x', 'y', '__proto__', 'constructor']);
    expect(JSON.parse(JSON.stringify(vars))).toEqual(vars);
    s = environmentReducer(s, deleteVariable({ environmentId: 'a', key: '__proto__' }));
    expect(Object.keys(s.environments[0].variables)).toEqual(['x', 'y', 'constructor']);
    expect(environmentReducer(s, deleteVariable({ environmentId: 'zz', key: 'x' }))).toBe(s);
  });

  it('imports only new ids, activates nothing; default environment only when empty', () => {
    const s = environmentReducer(three('a'), importEnvironments([
      { id: 'a', name: 'Changed', variables: {} },
      { id: 'd', name: 'D', variables: {} },
      { id: 'd', name: 'D again', variables: {} },
    ]));
    expect(s.environments.map((e) => e.name)).toEqual(['A', 'B', 'C', 'D']);
    expect(environmentReducer(s, initializeDefaultEnvironment())).toBe(s);
    const d = environmentReducer(createEnvironmentState(), initializeDefaultEnvironment());
    expect(d.environments[0].name).toBe('Default');
    expect(d.activeEnvironmentId).toBe(d.environments[0].id);
    expect(environmentReducer(three('a'), setActiveEnvironment('zz')).activeEnvironmentId).toBe('a');
  });

  it('applies snapshots by id or whole', () => {
    const given: Environment[] = [{ id: 'b', name: 'B2', variables: { n: '1' } }, { id: 'e', name: 'E', variables: {} }];
    const up = environmentReducer(three('c'), applyEnvironmentsSnapshot({ environments: given, mode: 'upsert' }));
    expect(up.environments.map((e) => e.name)).toEqual(['A', 'B2', 'C', 'E']);
    expect(up.activeEnvironmentId).toBe('c');
    const rep = environmentReducer(three('c'), applyEnvironmentsSnapshot({ environments: given, mode: 'replace' }));
    expect(rep.environments.map((e) => e.id)).toEqual(['b', 'e']);
    expect(rep.activeEnvironmentId).toBe('b');
  });
});
