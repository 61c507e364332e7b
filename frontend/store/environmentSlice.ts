// Named sets of variables for {{name}} placeholders, and the active one.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import {
  createEnvironmentState,
  newId,
  type AppState,
  type ApplyMode,
  type Environment,
  type EnvironmentState,
} from './records';

// Variable maps are rebuilt from entries so that a name such as "__proto__" or "constructor" is an
// ordinary own member and never reaches an object's prototype.

function withVariable(vars: Record<string, string>, key: string, value: string): Record<string, string> {
  const entries = Object.entries(vars);
  const index = entries.findIndex(([k]) => k === key);
  if (index >= 0) entries[index] = [key, value];
  else entries.push([key, value]);
  return Object.fromEntries(entries);
}

function withoutVariable(vars: Record<string, string>, key: string): Record<string, string> {
  return Object.fromEntries(Object.entries(vars).filter(([k]) => k !== key));
}

function hasVariable(vars: Record<string, string>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(vars, key);
}

const environmentSlice = createSlice({
  name: 'environment',
  initialState: createEnvironmentState(),
  reducers: {
    addEnvironment(state, action: PayloadAction<{ name: string; variables?: Record<string, string> | null }>) {
      const { name, variables } = action.payload;
      const env: Environment = { id: newId(), name, variables: Object.fromEntries(Object.entries(variables ?? {})) };
      state.environments.push(env);
      if (state.environments.length === 1) state.activeEnvironmentId = env.id;
    },
    updateEnvironment(state, action: PayloadAction<Environment>) {
      const index = state.environments.findIndex((e) => e.id === action.payload.id);
      if (index >= 0) state.environments[index] = action.payload;
    },
    deleteEnvironment(state, action: PayloadAction<string>) {
      const index = state.environments.findIndex((e) => e.id === action.payload);
      if (index < 0) return;
      if (state.activeEnvironmentId === action.payload) {
        if (state.environments.length > 1) state.activeEnvironmentId = state.environments[index === 0 ? 1 : 0].id;
        else state.activeEnvironmentId = null;
      }
      state.environments.splice(index, 1);
    },
    setActiveEnvironment(state, action: PayloadAction<string>) {
      if (state.environments.some((e) => e.id === action.payload)) state.activeEnvironmentId = action.payload;
    },
    addVariable(state, action: PayloadAction<{ environmentId: string; key: string; value: string }>) {
      const { environmentId, key, value } = action.payload;
      const env = state.environments.find((e) => e.id === environmentId);
      if (env) env.variables = withVariable(env.variables, key, value);
    },
    updateVariable(state, action: PayloadAction<{ environmentId: string; oldKey: string; newKey: string; value: string }>) {
      const { environmentId, oldKey, newKey, value } = action.payload;
      const env = state.environments.find((e) => e.id === environmentId);
      if (!env) return;
      const base = oldKey !== newKey ? withoutVariable(env.variables, oldKey) : env.variables;
      env.variables = withVariable(base, newKey, value);
    },
    deleteVariable(state, action: PayloadAction<{ environmentId: string; key: string }>) {
      const { environmentId, key } = action.payload;
      const env = state.environments.find((e) => e.id === environmentId);
      if (env && hasVariable(env.variables, key)) env.variables = withoutVariable(env.variables, key);
    },
    importEnvironments(state, action: PayloadAction<Environment[]>) {
      for (const env of action.payload) {
        if (!state.environments.some((e) => e.id === env.id)) state.environments.push(env);
      }
    },
    initializeDefaultEnvironment(state) {
      if (state.environments.length > 0) return;
      const env: Environment = { id: newId(), name: 'Default', variables: {} };
      state.environments.push(env);
      state.activeEnvironmentId = env.id;
    },
    applyEnvironmentsSnapshot(state, action: PayloadAction<{ environments: Environment[]; mode: ApplyMode }>) {
      const { environments, mode } = action.payload;
      if (mode === 'replace') {
        state.environments = environments;
        if (!environments.some((e) => e.id === state.activeEnvironmentId)) {
          state.activeEnvironmentId = environments[0]?.id ?? null;
        }
        return;
      }
      for (const given of environments) {
        const existing = state.environments.find((e) => e.id === given.id);
        if (existing) {
          existing.name = given.name;
          existing.variables = given.variables;
        } else {
          state.environments.push(given);
        }
      }
    },
  },
});

export const {
  addEnvironment,
  updateEnvironment,
  deleteEnvironment,
  setActiveEnvironment,
  addVariable,
  updateVariable,
  deleteVariable,
  importEnvironments,
  initializeDefaultEnvironment,
  applyEnvironmentsSnapshot,
} = environmentSlice.actions;

export const environmentReducer = environmentSlice.reducer;
export default environmentSlice;

// Selectors
type WithEnvironment = Pick<AppState, 'environment'>;
export const selectEnvironments = (state: WithEnvironment): Environment[] => state.environment.environments;
export const selectActiveEnvironmentId = (state: WithEnvironment): string | null => state.environment.activeEnvironmentId;
export const selectEnvironmentCount = (state: WithEnvironment): number => state.environment.environments.length;
/** The active environment, or null when the active id names none. */
export const selectActiveEnvironment = (state: WithEnvironment): Environment | null =>
  state.environment.environments.find((e) => e.id === state.environment.activeEnvironmentId) ?? null;
export const selectEnvironmentState = (state: WithEnvironment): EnvironmentState => state.environment;
