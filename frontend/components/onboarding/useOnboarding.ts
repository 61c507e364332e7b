import { useCallback, useMemo, useState } from 'react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectCollectionCount } from '../../store/collectionSlice';
import { resetOnboarding, selectOnboarding, setHasLoadedExamples, setHasSeenTour, setHasSeenWelcome } from '../../store/uiSlice';
import { FLAG_KEYS, isFirstRun as firstRun, removeFlags, writeFlag, type FlagStorage } from './onboardingRules';

export interface OnboardingState {
  isFirstRun: boolean;
  hasSeenWelcome: boolean;
  hasSeenTour: boolean;
  hasLoadedExamples: boolean;
  showWelcome: boolean;
  showTour: boolean;
  setShowWelcome: (show: boolean) => void;
  setShowTour: (show: boolean) => void;
  completeWelcome: () => void;
  completeTour: () => void;
  markExamplesLoaded: () => void;
  resetAllOnboarding: () => void;
  forceShowWelcome: () => void;
  forceShowTour: () => void;
}

/** The page-local store, or null where it cannot even be reached. */
export function pageStorage(): FlagStorage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The onboarding flags (mirrored in the store) and whether the welcome and the tour are shown. */
export function useOnboarding(): OnboardingState {
  const dispatch = useAppDispatch();
  const flags = useAppSelector(selectOnboarding);
  const collectionCount = useAppSelector(selectCollectionCount);
  const [showWelcome, setShowWelcome] = useState(false);
  const [showTour, setShowTour] = useState(false);

  const completeWelcome = useCallback(() => {
    writeFlag(pageStorage(), FLAG_KEYS.hasSeenWelcome);
    dispatch(setHasSeenWelcome(true));
    setShowWelcome(false);
  }, [dispatch]);

  const completeTour = useCallback(() => {
    writeFlag(pageStorage(), FLAG_KEYS.hasSeenTour);
    dispatch(setHasSeenTour(true));
    setShowTour(false);
  }, [dispatch]);

  const markExamplesLoaded = useCallback(() => {
    writeFlag(pageStorage(), FLAG_KEYS.hasLoadedExamples);
    dispatch(setHasLoadedExamples(true));
  }, [dispatch]);

  const resetAllOnboarding = useCallback(() => {
    removeFlags(pageStorage());
    dispatch(resetOnboarding());
    setShowWelcome(false);
    setShowTour(false);
  }, [dispatch]);

  const forceShowWelcome = useCallback(() => setShowWelcome(true), []);
  const forceShowTour = useCallback(() => setShowTour(true), []);

  return useMemo(
    () => ({
      isFirstRun: firstRun(flags, collectionCount),
      hasSeenWelcome: flags.hasSeenWelcome,
      hasSeenTour: flags.hasSeenTour,
      hasLoadedExamples: flags.hasLoadedExamples,
      showWelcome,
      showTour,
      setShowWelcome,
      setShowTour,
      completeWelcome,
      completeTour,
      markExamplesLoaded,
      resetAllOnboarding,
      forceShowWelcome,
      forceShowTour,
    }),
    [flags, collectionCount, showWelcome, showTour, completeWelcome, completeTour, markExamplesLoaded, resetAllOnboarding, forceShowWelcome, forceShowTour],
  );
}
