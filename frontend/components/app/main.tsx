import { createRoot } from 'react-dom/client';

// Placeholder entry until the application root lands.
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(<div data-testid="app-root">Korvanex</div>);
}
