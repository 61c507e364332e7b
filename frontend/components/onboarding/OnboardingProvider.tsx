import { useCallback, useEffect, useRef, type ReactNode } from 'react';
import { useStore } from 'react-redux';
import { message } from 'antd';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectOnboarding, setHasLoadedExamples, setHasSeenTour, setHasSeenWelcome } from '../../store/uiSlice';
import type { RootState } from '../../store/store';
import { AUTO_SEND_REQUEST_EVENT } from '../request/RequestPanel';
import { requestImportDialog } from '../app/importRequest';
import { Deferred, QuickTour, WelcomeModal, useOpenedOnce } from '../app/deferredDialogs';
import { pageStorage, useOnboarding } from './useOnboarding';
import {
  GIT_FALLBACK_TOAST,
  POSTMAN_FALLBACK_TOAST,
  SCRATCH_TOAST,
  TOUR_COMPLETE_TOAST,
  WELCOME_DELAY_MS,
  flagsToSync,
  loadExamples,
  readStoredFlags,
  type WelcomeOptionKey,
} from './onboardingRules';

export interface OnboardingProviderProps {
  children?: ReactNode;
  /** Opens the import dialog; answers false when no dialog could be opened (a hint is shown instead). */
  onOpenPostmanImport?: () => boolean;
  onOpenGitImport?: () => boolean;
}

declare global {
  interface Window {
    showWelcome?: () => void;
    showTour?: () => void;
    resetOnboarding?: () => void;
  }
}

const SETTERS = { hasSeenWelcome: setHasSeenWelcome, hasSeenTour: setHasSeenTour, hasLoadedExamples: setHasLoadedExamples };

/** Greets a first-time user, runs the quick tour and loads the example data. */
export function OnboardingProvider({ children, onOpenPostmanImport, onOpenGitImport }: OnboardingProviderProps) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const mirror = useAppSelector(selectOnboarding);
  const onboarding = useOnboarding();
  const { isFirstRun, showWelcome, completeWelcome, completeTour, markExamplesLoaded, forceShowWelcome, forceShowTour, resetAllOnboarding, setShowTour } =
    onboarding;

  // Page-local storage is the authority: bring the stored mirror into line once at start.
  const synced = useRef(false);
  useEffect(() => {
    if (synced.current) return;
    synced.current = true;
    for (const [flag, value] of flagsToSync(readStoredFlags(pageStorage()), mirror)) dispatch(SETTERS[flag](value));
  }, [dispatch, mirror]);

  useEffect(() => {
    if (!isFirstRun || showWelcome) return;
    const timer = setTimeout(() => onboarding.setShowWelcome(true), WELCOME_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isFirstRun, showWelcome, onboarding]);

  useEffect(() => {
    window.showWelcome = forceShowWelcome;
    window.showTour = forceShowTour;
    window.resetOnboarding = resetAllOnboarding;
    return () => {
      delete window.showWelcome;
      delete window.showTour;
      delete window.resetOnboarding;
    };
  }, [forceShowWelcome, forceShowTour, resetAllOnboarding]);

  useEffect(() => {
    console.log('%c[Korvanex] Onboarding debug functions available:', 'color: #1890ff; font-weight: bold');
    console.log('  window.showWelcome() - Show welcome modal');
    console.log('  window.showTour() - Show quick tour');
    console.log('  window.resetOnboarding() - Reset onboarding state');
  }, []);

  const onSelectOption = useCallback(
    (key: WelcomeOptionKey) => {
      completeWelcome();
      switch (key) {
        case 'examples':
          loadExamples(store, {
            markExamplesLoaded,
            notifyError: (text) => void message.error(text),
            autoSend: () => window.dispatchEvent(new Event(AUTO_SEND_REQUEST_EVENT)),
          });
          break;
        case 'postman':
          if (!(onOpenPostmanImport ?? (() => requestImportDialog('collection')))()) void message.info(POSTMAN_FALLBACK_TOAST);
          break;
        case 'git':
          if (!(onOpenGitImport ?? (() => requestImportDialog('folder')))()) void message.info(GIT_FALLBACK_TOAST);
          break;
        case 'scratch':
          void message.info(SCRATCH_TOAST);
          break;
      }
    },
    [completeWelcome, store, markExamplesLoaded, onOpenPostmanImport, onOpenGitImport],
  );

  // Both dialogs are closed on most starts: they mount the first time they open.
  const welcomeOpened = useOpenedOnce(showWelcome);
  const tourOpened = useOpenedOnce(onboarding.showTour);

  return (
    <>
      {children}
      <Deferred opened={welcomeOpened}>
        <WelcomeModal
          open={showWelcome}
          onClose={completeWelcome}
          onSelectOption={onSelectOption}
          onStartTour={() => {
            completeWelcome();
            setShowTour(true);
          }}
        />
      </Deferred>
      <Deferred opened={tourOpened}>
        <QuickTour
          open={onboarding.showTour}
          onClose={() => setShowTour(false)}
          onComplete={() => {
            completeTour();
            void message.success(TOUR_COMPLETE_TOAST);
          }}
        />
      </Deferred>
    </>
  );
}

export default OnboardingProvider;
