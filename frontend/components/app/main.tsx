import './startMark';
import { StrictMode } from 'react';
import { Provider } from 'react-redux';
import { PersistGate } from 'redux-persist/integration/react';
import { store, persistor, storeProgress } from '../../store/store';
import { ErrorBoundary } from './ErrorBoundary';
import { App } from './App';
import { installErrorBanner, mountApplication } from './entry';
import { beforeFirstScreen } from './firstScreen';
import { connectWorkspaceServices } from '../../services/workspace/connectWorkspace';

performance.mark('kvx:modules-evaluated');
installErrorBanner();
connectWorkspaceServices(store, persistor, storeProgress);

mountApplication({
  gated: () => (
    <StrictMode>
      <ErrorBoundary>
        <Provider store={store}>
          <PersistGate loading={null} persistor={persistor} onBeforeLift={() => beforeFirstScreen(store)}>
            <App />
          </PersistGate>
        </Provider>
      </ErrorBoundary>
    </StrictMode>
  ),
  withStore: () => (
    <StrictMode>
      <ErrorBoundary>
        <Provider store={store}>
          <App />
        </Provider>
      </ErrorBoundary>
    </StrictMode>
  ),
  bare: () => (
    <StrictMode>
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    </StrictMode>
  ),
});
performance.mark('kvx:render-asked');
