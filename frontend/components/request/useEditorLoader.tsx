// The question asked before a load would replace unsaved edits, and the hook the loaders use.
import { useCallback } from 'react';
import type { UnknownAction } from '@reduxjs/toolkit';
import { useStore } from 'react-redux';
import { Button, message } from 'antd';
import type { RootState } from '../../store/store';
import type { UnsavedEdits } from './editorChanges';
import { loadIntoEditor, type UnsavedChoice } from './editorLoad';
import { shownText } from '../app/shownText';
import { confirmInBox, useAppModal, type ConfirmApi } from '../app/appDialogs';

export const UNSAVED_EDITS_TITLE = 'Unsaved Changes';

export function unsavedEditsText(edits: UnsavedEdits): string {
  return edits.item
    ? `You have unsaved changes to "${shownText(edits.item.name)}". What would you like to do?`
    : 'You have unsaved changes to this request. What would you like to do?';
}

/** Asks in a dialog of `modal` (the app's holder, in the app's theme). */
export function askAboutUnsavedEdits(edits: UnsavedEdits, modal: ConfirmApi): Promise<UnsavedChoice> {
  return new Promise((resolve) => {
    let settled = false;
    const finish = (choice: UnsavedChoice) => {
      if (settled) return;
      settled = true;
      instance.destroy();
      resolve(choice);
    };
    const instance = confirmInBox(modal, {
      title: UNSAVED_EDITS_TITLE,
      content: unsavedEditsText(edits),
      className: 'unsaved-edits-dialog',
      closable: true,
      keyboard: true,
      onCancel: () => finish('cancel'),
      // antd lays these out as it does OK and Cancel.
      footer: () => (
        <>
          <Button onClick={() => finish('cancel')}>Cancel</Button>
          <Button danger onClick={() => finish('discard')}>
            Discard
          </Button>
          <Button type="primary" onClick={() => finish('save')}>
            Save
          </Button>
        </>
      ),
    });
  });
}

/** Loads into the editor once unsaved edits are saved or discarded; answers whether it loaded. */
export function useEditorLoader(): (load: UnknownAction | (() => void)) => Promise<boolean> {
  const store = useStore<RootState>();
  const modal = useAppModal();
  return useCallback(
    (load) => loadIntoEditor(store, load, { ask: (edits) => askAboutUnsavedEdits(edits, modal), notifySaved: (text) => void message.success(text) }),
    [store, modal],
  );
}
