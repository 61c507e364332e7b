// Onboarding flags in page-local storage, the welcome choices, the tour's pages and loading the
// example data. Pure apart from the storage and store handed in: loads in plain Node.

import type { UnknownAction } from '@reduxjs/toolkit';
import { importCollection, setActiveCollection, setActiveItem, freshCopy } from '../../store/collectionSlice';
import { importEnvironments, setActiveEnvironment } from '../../store/environmentSlice';
import { loadRequestFromCollection } from '../../store/requestSlice';
import { isFolder, isRequestItem, type Collection, type CollectionItem, type OnboardingFlags } from '../../store/records';
import {
  EXAMPLE_COLLECTION,
  EXAMPLE_ENVIRONMENTS,
  EXAMPLE_ENVIRONMENT_ID,
  EXAMPLE_FIRST_REQUEST_NAME,
} from './exampleData';

export const ONBOARDING_KEYS = Object.freeze({
  HAS_SEEN_WELCOME: 'korvanex_has_seen_welcome',
  HAS_SEEN_TOUR: 'korvanex_has_seen_tour',
  HAS_LOADED_EXAMPLES: 'korvanex_has_loaded_examples',
} as const);

export type OnboardingKey = (typeof ONBOARDING_KEYS)[keyof typeof ONBOARDING_KEYS];

export const FLAG_KEYS: Readonly<Record<keyof OnboardingFlags, OnboardingKey>> = Object.freeze({
  hasSeenWelcome: ONBOARDING_KEYS.HAS_SEEN_WELCOME,
  hasSeenTour: ONBOARDING_KEYS.HAS_SEEN_TOUR,
  hasLoadedExamples: ONBOARDING_KEYS.HAS_LOADED_EXAMPLES,
});

export type FlagStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** A flag is set only when its key holds exactly "true"; an unreadable store counts as not set. */
export function readFlag(storage: FlagStorage | null | undefined, key: OnboardingKey): boolean {
  try {
    return storage?.getItem(key) === 'true';
  } catch {
    return false;
  }
}

export function readStoredFlags(storage: FlagStorage | null | undefined): OnboardingFlags {
  return {
    hasSeenWelcome: readFlag(storage, FLAG_KEYS.hasSeenWelcome),
    hasSeenTour: readFlag(storage, FLAG_KEYS.hasSeenTour),
    hasLoadedExamples: readFlag(storage, FLAG_KEYS.hasLoadedExamples),
  };
}

/**
 * Records a flag. A full or refused store must not stop the caller (a dialog that could not be
 * closed); the mirror in the store still records it for this session. Answers whether it was written.
 */
export function writeFlag(storage: FlagStorage | null | undefined, key: OnboardingKey): boolean {
  try {
    storage?.setItem(key, 'true');
    return !!storage;
  } catch (err) {
    console.warn('[Onboarding] Could not store the flag', key, err);
    return false;
  }
}

export function removeFlags(storage: FlagStorage | null | undefined): void {
  for (const key of Object.values(ONBOARDING_KEYS)) {
    try {
      storage?.removeItem(key);
    } catch (err) {
      console.warn('[Onboarding] Could not remove the flag', key, err);
    }
  }
}

/** The flags whose mirror differs from page-local storage, with the stored value to set. */
export function flagsToSync(stored: OnboardingFlags, mirror: OnboardingFlags): [keyof OnboardingFlags, boolean][] {
  return (Object.keys(FLAG_KEYS) as (keyof OnboardingFlags)[]).filter((f) => stored[f] !== mirror[f]).map((f) => [f, stored[f]]);
}

export function isFirstRun(mirror: OnboardingFlags, collectionCount: number): boolean {
  return !mirror.hasSeenWelcome && collectionCount === 0;
}

export type WelcomeOptionKey = 'examples' | 'postman' | 'git' | 'scratch';

export interface WelcomeOptionText {
  key: WelcomeOptionKey;
  title: string;
  description: string;
  primary?: boolean;
}

export const WELCOME_OPTIONS: readonly WelcomeOptionText[] = [
  {
    key: 'examples',
    title: 'Explore Examples',
    description: 'Start with a pre-built collection using public APIs like JSONPlaceholder and HTTPBin.',
    primary: true,
  },
  { key: 'postman', title: 'Import from Postman', description: 'Bring your existing Postman collections and environments.' },
  { key: 'git', title: 'Import from Git', description: 'Load collections from a Git repository or exported folder.' },
  { key: 'scratch', title: 'Start from Scratch', description: 'Begin with an empty workspace and create your first collection.' },
];

export const SCRATCH_TOAST = 'Welcome! Create your first collection from the sidebar.';
export const POSTMAN_FALLBACK_TOAST = 'Use the Import button in the sidebar to import Postman collections.';
export const GIT_FALLBACK_TOAST = 'Use the Import button in the sidebar to import from a folder/Git repository.';
export const TOUR_COMPLETE_TOAST = 'Tour complete! Start exploring Korvanex.';
export const LOAD_EXAMPLES_ERROR = 'Failed to load example collection';
export const AUTO_SEND_DELAY_MS = 500;
export const WELCOME_DELAY_MS = 500;

export interface TourStep {
  id: string;
  title: string;
  description: string;
  icon: string;
  details?: string[];
  tip?: string;
  codeExample?: string;
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    id: 'send-request',
    icon: '🚀',
    title: 'Send Your First Request',
    description: 'Paste a URL and hit Send. No setup required.',
    details: ['Enter any API URL in the address bar', 'Choose the HTTP method (GET, POST, PUT, ...)', 'Press Send to see the response'],
    tip: "cURL commands copied from your browser's developer tools can be imported directly with the Import Request button.",
  },
  {
    id: 'environments',
    icon: '🌍',
    title: 'Environment Variables',
    description: 'Use {{variables}} to switch between servers easily.',
    details: [
      'Create environments such as "Development" and "Production"',
      'Define variables such as the base URL and API key',
      'Switch environments from the selector beside the URL',
    ],
    tip: 'Variables in the URL, headers and body are replaced automatically when you send.',
    codeExample: '{{base_url}}/api/v1/users',
  },
  {
    id: 'collections',
    icon: '📁',
    title: 'Organize with Collections',
    description: 'Group related requests into collections and folders.',
    details: ['Create a collection per project or API', 'Use folders to group related endpoints', 'Copy or move requests between collections'],
    tip: 'Use the actions beside a request in the collection tree to duplicate, move or export it.',
  },
  {
    id: 'export-git',
    icon: '📤',
    title: 'Export to Git',
    description: 'Your collections become JSON files for version control.',
    details: ['One JSON file per collection', 'Environment secrets are ignored by Git automatically', 'Work together with your team through Git'],
    tip: 'Export the whole workspace as a folder for Git with the Export button in the sidebar.',
    codeExample: [
      'korvanex-export/',
      '├── .gitignore          # protects secrets',
      '├── collections/',
      '│   └── my-api/',
      '│       └── *.json      # safe to commit',
      '└── environments/',
      '    └── *.env           # ignored by Git',
    ].join('\n'),
  },
  {
    id: 'import-git',
    icon: '📥',
    title: 'Import from Git',
    description: 'Restore or share API collections via Git.',
    details: ['Clone the shared API repository', 'Import the folder with the Import button in the sidebar', 'All collections and environments are restored'],
    tip: 'Keep API tests in the same repository as the code they test.',
    codeExample: ['git clone https://github.com/your-team/api-collections.git', '# then: Import > Folder, and pick api-collections/'].join('\n'),
  },
];

/** Minimal store surface `loadExamples` needs. */
export interface ExampleStore {
  dispatch: (action: UnknownAction) => unknown;
  getState: () => { collection: { collections: Collection[] } };
}

export interface LoadExamplesDeps {
  markExamplesLoaded: () => void;
  notifyError: (text: string) => void;
  /** Fires the request panel's auto-send event. */
  autoSend: () => void;
  schedule?: (fn: () => void, ms: number) => unknown;
}

function firstRequestOf(items: readonly CollectionItem[]): CollectionItem | undefined {
  const folder = items[0];
  return folder && isFolder(folder) ? folder.items[0] : undefined;
}

/**
 * Puts the example collection and environment into the store and opens the first request. The
 * collection's folders and requests get fresh ids on each load, so two loads never share ids and a
 * later save of one can never touch the other; the environment keeps its id and is added once.
 * Answers whether it succeeded.
 */
export function loadExamples(store: ExampleStore, deps: LoadExamplesDeps): boolean {
  const schedule = deps.schedule ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  try {
    const fresh: Collection = { ...structuredClone(EXAMPLE_COLLECTION), items: EXAMPLE_COLLECTION.items.map(freshCopy) };
    const first = firstRequestOf(fresh.items);
    store.dispatch(importCollection(fresh));
    store.dispatch(importEnvironments(structuredClone(EXAMPLE_ENVIRONMENTS)));
    store.dispatch(setActiveEnvironment(EXAMPLE_ENVIRONMENT_ID));
    const collections = store.getState().collection.collections;
    const collectionId = collections[collections.length - 1].id;
    store.dispatch(setActiveCollection(collectionId));
    if (first) store.dispatch(setActiveItem(first.id));
    if (first && isRequestItem(first)) {
      store.dispatch(
        loadRequestFromCollection({
          request: first.request,
          sourceInfo: { collectionId, requestId: first.id, requestName: EXAMPLE_FIRST_REQUEST_NAME },
        }),
      );
    }
    deps.markExamplesLoaded();
  } catch (err) {
    console.error('Failed to load examples:', err);
    deps.notifyError(LOAD_EXAMPLES_ERROR);
    return false;
  }
  schedule(deps.autoSend, AUTO_SEND_DELAY_MS);
  return true;
}
