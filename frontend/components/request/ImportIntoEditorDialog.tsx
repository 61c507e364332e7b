// "Import Request" as the URL bar and the Actions tab open it: what it reads goes into the editor.
// In a module of its own so that the dialog and the import readers load when it first opens.

import { ImportRequestModal, useImportIntoEditor } from './ImportRequestModal';

export function ImportIntoEditorDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const onImport = useImportIntoEditor(onClose);
  return <ImportRequestModal open={open} onCancel={onClose} onImport={onImport} />;
}
