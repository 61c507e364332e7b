// Dialogs that are closed at start-up are neither loaded nor rendered then: each comes in its own
// script chunk, fetched and mounted the first time it is opened, and stays mounted afterwards (so
// its closing animation and its state behave as before). Start-up then evaluates and renders only
// what the first screen shows. The same goes for the sidebar's panels: only the active one is
// loaded, each with what it alone needs (the tree, the history's date filter).
import { Suspense, lazy, useState, type ReactNode } from 'react';

/** Renders `children` from the first time `opened` holds on; nothing before. */
export function Deferred({ opened, children }: { opened: boolean; children: ReactNode }) {
  return opened ? <Suspense fallback={null}>{children}</Suspense> : null;
}

/** True from the first time `open` holds on. */
export function useOpenedOnce(open: boolean): boolean {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open;
}

/** A dialog mounted from the first time it opens (and kept, so it closes as before). */
export function MountWhenOpened({ open, children }: { open: boolean; children: ReactNode }) {
  return <Deferred opened={useOpenedOnce(open)}>{children}</Deferred>;
}

export const ImportDialog = lazy(() => import('../import/ImportDialog').then((m) => ({ default: m.ImportDialog })));
export const ExportDialog = lazy(() => import('../import/ExportDialog').then((m) => ({ default: m.ExportDialog })));
export const SettingsDialog = lazy(() => import('../settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })));
export const HelpDialog = lazy(() => import('../help/HelpDialog').then((m) => ({ default: m.HelpDialog })));
export const GlobalSearch = lazy(() => import('../search/GlobalSearch').then((m) => ({ default: m.GlobalSearch })));
export const CollectionTree = lazy(() => import('../collections/CollectionTree').then((m) => ({ default: m.CollectionTree })));
export const EnvironmentPanel = lazy(() => import('../environments/EnvironmentPanel').then((m) => ({ default: m.EnvironmentPanel })));
export const HistoryPanel = lazy(() => import('../history/HistoryPanel').then((m) => ({ default: m.HistoryPanel })));
export const SavedRequestsPage = lazy(() => import('../history/SavedRequestsPage').then((m) => ({ default: m.SavedRequestsPage })));
export const CreateCollectionDialog = lazy(() => import('./CreateCollectionDialog').then((m) => ({ default: m.CreateCollectionDialog })));
export const CreateEnvironmentDialog = lazy(() => import('./CreateEnvironmentDialog').then((m) => ({ default: m.CreateEnvironmentDialog })));
export const WelcomeModal = lazy(() => import('../onboarding/WelcomeModal').then((m) => ({ default: m.WelcomeModal })));
export const QuickTour = lazy(() => import('../onboarding/QuickTour').then((m) => ({ default: m.QuickTour })));
export const SavedRequestsList = lazy(() => import('../history/SavedRequestsList').then((m) => ({ default: m.SavedRequestsList })));
export const CompareResponsesModal = lazy(() => import('../history/CompareResponsesModal').then((m) => ({ default: m.CompareResponsesModal })));
