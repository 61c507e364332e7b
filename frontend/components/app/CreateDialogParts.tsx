// What the create-collection and create-environment dialogs share: focus on open, the reporting of
// a refused name, the name and description fields, and the action buttons.
import { useEffect, useRef, type Ref } from 'react';
import { Button, Input, Space, message } from 'antd';
import type { InputRef } from 'antd';
import type { NameCheck } from './createDialogRules';
import { NoteTextArea } from '../editor/NoteTextArea';

/**
 * A ref for the name field, focused each time the dialog opens with its text selected: the
 * proposed name is replaced by what the user types, not added to.
 */
export function useFocusOnOpen(open: boolean) {
  const nameRef = useRef<InputRef>(null);
  useEffect(() => {
    if (!open) return;
    // The dialog mounts its content on the next frame; focus once it is there.
    const timer = setTimeout(() => nameRef.current?.focus({ cursor: 'all' }), 0);
    return () => clearTimeout(timer);
  }, [open]);
  return nameRef;
}

/** The accepted name, or null after showing why it was refused. */
export function acceptedName(check: NameCheck): string | null {
  if (check.ok) return check.name;
  if (check.level === 'warning') message.warning(check.message);
  else message.error(check.message);
  return null;
}

interface NameAndDescriptionProps {
  /** "collection" or "environment": in the field ids and placeholders. */
  noun: string;
  nameRef: Ref<InputRef>;
  name: string;
  onNameChange: (name: string) => void;
  onPressEnter?: () => void;
  description: string;
  onDescriptionChange: (description: string) => void;
  descriptionRows: number;
}

export function NameAndDescription({
  noun,
  nameRef,
  name,
  onNameChange,
  onPressEnter,
  description,
  onDescriptionChange,
  descriptionRows,
}: NameAndDescriptionProps) {
  return (
    <>
      <div className="form-item" style={{ marginBottom: 16 }}>
        <label htmlFor={`create-${noun}-name`} style={{ display: 'block', marginBottom: 8 }}>
          Name
        </label>
        <Input
          id={`create-${noun}-name`}
          ref={nameRef}
          value={name}
          placeholder={`Enter ${noun} name`}
          onChange={(e) => onNameChange(e.target.value)}
          onPressEnter={onPressEnter}
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
        />
      </div>
      <div className="form-item" style={{ marginBottom: 16 }}>
        <label htmlFor={`create-${noun}-description`} style={{ display: 'block', marginBottom: 8 }}>
          Description (optional)
        </label>
        <NoteTextArea
          id={`create-${noun}-description`}
          rows={descriptionRows}
          value={description}
          placeholder={`Enter ${noun} description`}
          onChange={(e) => onDescriptionChange(e.target.value)}
        />
      </div>
    </>
  );
}

export function CreateDialogActions({ createLabel, onCreate, onCancel }: { createLabel: string; onCreate: () => void; onCancel: () => void }) {
  return (
    <div className="form-actions" style={{ display: 'flex', justifyContent: 'flex-end' }}>
      <Space>
        <Button type="primary" onClick={onCreate}>
          {createLabel}
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </Space>
    </div>
  );
}
