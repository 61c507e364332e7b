// The send sequence behind the Send button, Enter in the URL field and the two window events:
// checks, variables, the wire request, the cookie-aware send, the history entry and the hand-over.

import type { UnknownAction } from '@reduxjs/toolkit';
import {
  newId,
  type AppState,
  type Environment,
  type HistoryEntry,
  type KeyValue,
  type RequestSettings,
} from '../../store/records';
import { addHistoryEntry } from '../../store/historySlice';
import { cacheBody } from '../../store/responseBodyCacheSlice';
import { resolveRequestSteps, unresolvedVariableSteps } from '../../services/variables';
import { wireRequestSteps, withActiveApiKey, type WireOptions } from '../../services/wireRequest';
import { createPace, type Pace } from '../../services/slicedWork';
import { stepEnds, type Steps } from '../../formats/steps';
import type { SendResult } from '../../services/sendRequest';
import { SecurityValidators } from './urlValidator';
import { shownText } from '../app/shownText';
import type { RateLimitResult } from './rateLimiter';

export interface Notifier {
  error(text: string): void;
  info(text: string): void;
  warning(text: string): void;
  success(text: string, seconds?: number): void;
}

export interface PipelineDeps {
  getState: () => Pick<AppState, 'request' | 'environment' | 'ui'>;
  dispatch: (action: UnknownAction) => unknown;
  send: (options: WireOptions) => Promise<SendResult>;
  limiter: { checkLimit(url: string, details?: unknown): RateLimitResult };
  notify: Notifier;
  setSending: (sending: boolean) => void;
  onResponse?: (result: SendResult | null) => void;
  /** The auto-send marker: read and cleared when its success notice is shown. */
  autoSend?: { isSet(): boolean; clear(): void };
  now?: () => number;
  /**
   * How the work over the request's rows is spread out (a request may hold a million query rows):
   * by default a slice of time at a time, the page answering between slices.
   */
  pace?: Pace;
}

export const AUTO_SEND_NOTICE = 'You just called a real API! Explore the response below.';

function* rowsObjectSteps(rows: KeyValue[]): Steps<Record<string, string>> {
  const out: Record<string, string> = {};
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i];
    if (r.enabled && r.key) out[r.key] = r.value;
    if (stepEnds(i)) yield;
  }
  return out;
}

function* keyedRowSteps(rows: KeyValue[]): Steps<{ key: string; value: string }[]> {
  const out: { key: string; value: string }[] = [];
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i];
    if (r.enabled && r.key) out.push({ key: r.key, value: r.value });
    if (stepEnds(i)) yield;
  }
  return out;
}

/** The enabled rows: the list itself when every row is. */
function enabledRows<T extends { enabled: boolean }>(rows: T[]): T[] {
  for (let i = 0; i < rows.length; i++) if (!rows[i].enabled) return rows.filter((r) => r.enabled);
  return rows;
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** Runs one send of the edited request. Resolves when the send has ended, whatever the outcome. */
export async function runSendPipeline(deps: PipelineDeps): Promise<void> {
  const now = deps.now ?? Date.now;
  const state = deps.getState();
  const request = state.request;

  if (!request.url) {
    deps.notify.error('Please enter a URL');
    return;
  }

  const validation = SecurityValidators.url(request.url);
  if (!validation.valid) {
    deps.notify.error(`Security Error: ${validation.error}`);
    return;
  }

  const check = deps.limiter.checkLimit(request.url, {
    method: request.method,
    headers: enabledRows(request.headers),
    params: enabledRows(request.params),
  });
  if (!check.allowed) {
    if (check.isDuplicate) deps.notify.info(check.warning ?? '');
    else deps.notify.warning(check.warning ?? '');
    return;
  }

  deps.setSending(true);
  const pace = deps.pace ?? createPace();
  const start = now();
  const { environments, activeEnvironmentId } = state.environment;
  const environment: Environment | null = environments.find((e) => e.id === activeEnvironmentId) ?? null;
  const envTag = environment ? { environment: { id: environment.id, name: environment.name } } : {};

  try {
    const prepared = withActiveApiKey(request);
    const unresolved = await pace.run(unresolvedVariableSteps(prepared, environment));
    if (unresolved.length > 0) {
      const list = unresolved.map((u) => `{{${u.variable}}} in ${u.location}`).join(', ');
      const tail = environment
        ? `Not defined in "${shownText(environment.name)}" environment.`
        : 'No environment selected. Please select an environment or define these variables.';
      deps.notify.error(`Unresolved environment variables: ${list}. ${tail}`);
      return;
    }

    const resolved = await pace.run(resolveRequestSteps(prepared, environment));
    const globalSettings: Partial<RequestSettings> | undefined = state.ui?.globalRequestSettings;
    const wire = await pace.run(wireRequestSteps(resolved, globalSettings));

    if (environment) deps.notify.info(`Using environment: ${shownText(environment.name)}`);

    const result = await deps.send(wire.options);

    const id = newId();
    const entry: HistoryEntry = {
      id,
      timestamp: start,
      request: {
        method: request.method,
        url: request.url,
        headers: { ...wire.options.headers },
        params: wire.params,
        ...(wire.historyBody !== undefined ? { body: wire.historyBody } : {}),
      },
      response: result as unknown as HistoryEntry['response'],
      bodySize: 0,
      duration: now() - start,
      status: result.metadata.status,
      ...envTag,
    };
    deps.dispatch(addHistoryEntry(entry));
    if (result.body) deps.dispatch(cacheBody({ entryId: id, body: result.body }));
    deps.onResponse?.(result);
    if (deps.autoSend?.isSet()) {
      deps.autoSend.clear();
      // A transport failure also arrives as an answer (status 0): that is no call to celebrate.
      if (result.metadata.status > 0) deps.notify.success(AUTO_SEND_NOTICE, 5);
    }
  } catch (err) {
    console.error('Request failed:', err);
    const message = errorText(err);
    deps.notify.error(`Request failed: ${message}`);
    const headers = await pace.run(rowsObjectSteps(request.headers));
    const params = await pace.run(keyedRowSteps(request.params));
    deps.dispatch(
      addHistoryEntry({
        id: newId(),
        timestamp: start,
        request: { method: request.method, url: request.url, headers, params },
        response: null,
        bodySize: 0,
        duration: now() - start,
        status: null,
        error: message,
        ...envTag,
      }),
    );
    deps.onResponse?.(null);
  } finally {
    deps.setSending(false);
  }
}
