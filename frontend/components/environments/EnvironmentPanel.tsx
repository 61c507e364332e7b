// The sidebar's environments page: the list of environments (create, rename, delete, activate) and
// the active environment's variables (add, edit, delete, copy, `.env` import and export).

import { memo, useCallback, useDeferredValue, useMemo, useState, type MouseEvent } from 'react';
import { useStore } from 'react-redux';
import { Button, Modal, Tabs, Typography, message } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import { shownText } from '../app/shownText';
import { CheckCircleFilled, DeleteOutlined, EditOutlined, EnvironmentOutlined, ExclamationCircleOutlined, PlusOutlined } from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import type { Environment } from '../../store/records';
import {
  addEnvironment,
  addVariable,
  deleteEnvironment,
  deleteVariable,
  selectActiveEnvironmentId,
  selectEnvironments,
  setActiveEnvironment,
  updateEnvironment,
  updateVariable,
} from '../../store/environmentSlice';
import { countWritableEnvNames, mergeEnvVariables } from '../../formats/envText';
import { invokeDeleteEnvironment, invokeSaveEnvironment } from '../../services/sendRequest';
import { downloadEnvText } from '../../services/envDownload';
import { useDarkTheme } from '../panels/useDarkTheme';
import { COPY_FAILED, writeClipboard } from '../panels/responseActions';
import { checkEnvironmentName } from '../app/createDialogRules';
import { EnvImportDialog, EnvironmentEditDialog, VariableDialog } from './EnvironmentDialogs';
import { EnvironmentVariables } from './EnvironmentVariables';
import {
  ENVIRONMENT_PANEL_COLORS,
  SENSITIVE_NAMES_SHOWN,
  checkEnvImport,
  envExportFileName,
  environmentCountLabel,
  filterEnvironments,
  findNameClash,
  importSummary,
  proposedEnvironmentName,
  sensitiveVariableNames,
  variableNameClash,
  variableReference,
  type EnvironmentPanelColors,
} from './environmentPanelRules';

const { Text } = Typography;

export interface EnvironmentPanelProps {
  className?: string;
  searchTerm?: string;
}

type PanelTab = 'list' | 'variables';

/** A stored environment, or a new one that reaches the store only when the dialog is confirmed. */
type EditedEnvironment = Environment & { isNew?: true };

interface VariableDialogState {
  open: boolean;
  name: string;
  value: string;
  /** The name being edited; null while adding. */
  oldName: string | null;
}

interface ImportState {
  open: boolean;
  variables: Record<string, string>;
  overwrite: boolean;
}

const CLOSED_VARIABLE_DIALOG: VariableDialogState = { open: false, name: '', value: '', oldName: null };
const CLOSED_IMPORT: ImportState = { open: false, variables: {}, overwrite: false };

const errorText = (err: unknown): string => (err instanceof Error ? err.message : String(err));

/** The record announced to the host, flagged with whether it is the active one. */
const hostRecord = (env: Environment, active: boolean) => ({ ...env, is_active: active });

export function EnvironmentPanel({ className, searchTerm: typedTerm = '' }: EnvironmentPanelProps) {
  // Typing in the search box shows at once; the lists follow as soon as the page is free.
  const searchTerm = useDeferredValue(typedTerm);
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const environments = useAppSelector(selectEnvironments);
  const activeId = useAppSelector(selectActiveEnvironmentId);
  const colors = ENVIRONMENT_PANEL_COLORS[useDarkTheme() ? 'dark' : 'light'];
  const [modal, modalHolder] = Modal.useModal();

  const [tab, setTab] = useState<PanelTab>('list');
  const [editing, setEditing] = useState<EditedEnvironment | null>(null);
  const [editName, setEditName] = useState('');
  const [variableDialog, setVariableDialog] = useState<VariableDialogState>(CLOSED_VARIABLE_DIALOG);
  const [importState, setImportState] = useState<ImportState>(CLOSED_IMPORT);

  const activeEnvironment = useMemo(() => environments.find((e) => e.id === activeId) ?? null, [environments, activeId]);
  const listed = useMemo(() => filterEnvironments(environments, searchTerm), [environments, searchTerm]);
  // Dialogs act on the store as it is when they are confirmed, never on a copy taken when they opened.
  const current = useCallback((id: string) => store.getState().environment.environments.find((e) => e.id === id) ?? null, [store]);

  const activate = useCallback(
    (id: string) => {
      dispatch(setActiveEnvironment(id));
      const env = current(id);
      if (!env) return;
      invokeSaveEnvironment(hostRecord(env, true)).catch((err: unknown) => {
        message.error(`Failed to activate environment: ${errorText(err)}`);
      });
    },
    [dispatch, current],
  );

  const saveQuietly = (env: Environment, active: boolean) => {
    invokeSaveEnvironment(hostRecord(env, active)).catch((err: unknown) => console.error(`Failed to save environment: ${errorText(err)}`));
  };

  // Environments list

  const openEditor = useCallback((env: EditedEnvironment) => {
    setEditing(env);
    setEditName(env.name);
  }, []);
  const openNew = useCallback((name: string) => openEditor({ id: `new-${Date.now()}`, name, variables: {}, isNew: true }), [openEditor]);
  const onNew = useCallback(() => openNew(proposedEnvironmentName(store.getState().environment.environments.length)), [openNew, store]);
  const onCreateFirst = useCallback(() => openNew('New Environment'), [openNew]);
  const closeEditor = () => {
    setEditing(null);
    setEditName('');
  };

  /** Adds the unsaved environment of the dialog; answers the record the store created. */
  const addEdited = (env: EditedEnvironment, name: string): Environment | null => {
    dispatch(addEnvironment({ name, variables: env.variables }));
    return store.getState().environment.environments.at(-1) ?? null;
  };

  const onEditOk = () => {
    if (!editing) return;
    const check = checkEnvironmentName(editName, []);
    if (!check.ok) return;
    const name = check.name;
    if (findNameClash(store.getState().environment.environments, name, editing.isNew ? null : editing.id)) {
      message.error(`An environment with the name "${name}" already exists`);
      return;
    }
    if (editing.isNew) {
      addEdited(editing, name);
    } else {
      const stored = current(editing.id);
      if (stored) dispatch(updateEnvironment({ ...stored, name }));
    }
    closeEditor();
  };

  const onManageVariables = () => {
    if (!editing) return;
    const check = checkEnvironmentName(editName, []);
    if (!check.ok) return;
    const name = check.name;
    if (editing.isNew) {
      const created = addEdited(editing, name);
      if (created) {
        dispatch(setActiveEnvironment(created.id));
        saveQuietly(created, true);
      }
    } else {
      const stored = current(editing.id);
      if (stored) {
        const wasActive = store.getState().environment.activeEnvironmentId === stored.id;
        if (stored.name !== name) {
          const renamed = { ...stored, name };
          dispatch(updateEnvironment(renamed));
          saveQuietly(renamed, wasActive);
        }
        if (!wasActive) activate(stored.id);
      }
    }
    closeEditor();
    setTab('variables');
  };

  const confirmDelete = useCallback(
    (id: string) =>
      modal.confirm({
        title: 'Delete Environment',
        content: 'Are you sure you want to delete this environment? This action cannot be undone.',
        okText: 'Delete',
        okButtonProps: { danger: true },
        cancelText: 'Cancel',
        onOk: () => {
          dispatch(deleteEnvironment(id));
          invokeDeleteEnvironment(id).catch((err: unknown) => {
            message.error(`Failed to delete environment: ${errorText(err)}`);
          });
        },
      }),
    [dispatch, modal],
  );

  // Variables

  const closeVariableDialog = () => setVariableDialog(CLOSED_VARIABLE_DIALOG);

  const onVariableOk = () => {
    const { name, value, oldName } = variableDialog;
    const targetId = editing ? editing.id : store.getState().environment.activeEnvironmentId;
    const target = targetId ? current(targetId) : undefined;
    if (!targetId || !target || !name || !value) return;
    const clash = variableNameClash(target.variables, name, oldName);
    if (clash) {
      message.error(clash);
      return;
    }
    if (oldName !== null) dispatch(updateVariable({ environmentId: targetId, oldKey: oldName, newKey: name, value }));
    else dispatch(addVariable({ environmentId: targetId, key: name, value }));
    closeVariableDialog();
  };

  const onAddVariable = useCallback(() => setVariableDialog({ open: true, name: '', value: '', oldName: null }), []);
  const onEditVariable = useCallback((name: string, value: string) => setVariableDialog({ open: true, name, value, oldName: name }), []);
  const onDeleteVariable = useCallback(
    (name: string) => {
      const id = store.getState().environment.activeEnvironmentId;
      if (id) dispatch(deleteVariable({ environmentId: id, key: name }));
    },
    [dispatch, store],
  );
  const onCopyVariable = useCallback(async (name: string) => {
    const reference = variableReference(name);
    try {
      await writeClipboard(reference);
      message.success(`Variable reference copied: ${reference}`);
    } catch {
      message.error(COPY_FAILED);
    }
  }, []);

  // .env import and export

  const onImportFile = useCallback(async (file: File) => {
    try {
      const check = checkEnvImport(await file.text());
      if (!check.ok) {
        if (check.level === 'error') message.error(check.message);
        else message.warning(check.message);
        return;
      }
      setImportState({ open: true, variables: check.variables, overwrite: false });
    } catch (err) {
      console.error('Import error:', err);
      message.error('Failed to parse .env file');
    }
  }, []);

  const onImportOk = () => {
    const id = store.getState().environment.activeEnvironmentId;
    const env = id ? current(id) : null;
    if (!env) {
      message.error('Please select an environment first');
      return;
    }
    const result = mergeEnvVariables(env.variables, importState.variables, importState.overwrite);
    dispatch(updateEnvironment({ ...env, variables: result.merged }));
    message.success(importSummary(result));
    setImportState(CLOSED_IMPORT);
  };

  const exportNow = useCallback(async (env: Environment) => {
    const fileName = envExportFileName(env.name);
    const { written, skipped } = countWritableEnvNames(env.variables);
    const result = await downloadEnvText(env.variables, fileName);
    if (!result.success) {
      message.error(`Failed to export .env file: ${result.error ?? 'unknown error'}`);
      return;
    }
    if (skipped > 0) message.warning(`Skipped ${skipped} variables whose names cannot be written to a .env file`);
    // The file as the shell saved it (a free name in the download folder), not the name asked for.
    message.success(`Exported ${written} variables to ${result.path ?? fileName}`);
  }, []);

  const onExport = useCallback(() => {
    const id = store.getState().environment.activeEnvironmentId;
    const env = id ? current(id) : null;
    if (!env) {
      message.error('Please select an environment first');
      return;
    }
    if (Object.keys(env.variables).length === 0) {
      message.warning('No variables to export');
      return;
    }
    const sensitive = sensitiveVariableNames(env.variables);
    if (sensitive.length === 0) {
      void exportNow(env);
      return;
    }
    modal.confirm({
      title: 'Security Warning',
      icon: <ExclamationCircleOutlined style={{ color: '#faad14' }} />,
      content: <SensitiveWarning names={sensitive} />,
      okText: 'Export Anyway',
      cancelText: 'Cancel',
      width: 480,
      onOk: () => void exportNow(env),
    });
  }, [store, current, exportNow, modal]);

  const variableTarget = editing && !editing.isNew ? (environments.find((e) => e.id === editing.id) ?? editing) : editing;

  return (
    <div
      className={['environment-panel', className].filter(Boolean).join(' ')}
      style={{ display: 'flex', flexDirection: 'column', height: '100%', boxSizing: 'border-box' }}
    >
      {modalHolder}
      <Tabs
        size="small"
        activeKey={tab}
        onChange={(key) => setTab(key as PanelTab)}
        items={[
          { key: 'list', label: 'Environments' },
          { key: 'variables', label: 'Variables' },
        ]}
      />
      <div style={{ flex: 1, minHeight: 0, overflow: tab === 'list' ? 'auto' : 'hidden' }}>
        {tab === 'list' ? (
          <EnvironmentList
            environments={environments}
            listed={listed}
            activeId={activeId}
            searchTerm={searchTerm}
            colors={colors}
            onActivate={activate}
            onEdit={openEditor}
            onDelete={confirmDelete}
            onNew={onNew}
            onCreateFirst={onCreateFirst}
          />
        ) : (
          <EnvironmentVariables
            environment={activeEnvironment}
            searchTerm={searchTerm}
            colors={colors}
            onImportFile={onImportFile}
            onExport={onExport}
            onAdd={onAddVariable}
            onEdit={onEditVariable}
            onDelete={onDeleteVariable}
            onCopy={onCopyVariable}
          />
        )}
      </div>

      <EnvironmentEditDialog
        open={editing !== null}
        name={editName}
        variables={variableTarget?.variables ?? {}}
        colors={colors}
        onNameChange={setEditName}
        onOk={onEditOk}
        onCancel={closeEditor}
        onManageVariables={onManageVariables}
      />
      <VariableDialog
        open={variableDialog.open}
        editing={variableDialog.oldName !== null}
        name={variableDialog.name}
        value={variableDialog.value}
        onNameChange={(name) => setVariableDialog((d) => ({ ...d, name }))}
        onValueChange={(value) => setVariableDialog((d) => ({ ...d, value }))}
        onOk={onVariableOk}
        onCancel={closeVariableDialog}
      />
      <EnvImportDialog
        open={importState.open}
        variables={importState.variables}
        overwrite={importState.overwrite}
        colors={colors}
        onOverwriteChange={(overwrite) => setImportState((s) => ({ ...s, overwrite }))}
        onOk={onImportOk}
        onCancel={() => setImportState(CLOSED_IMPORT)}
      />
    </div>
  );
}

function SensitiveWarning({ names }: { names: string[] }) {
  return (
    <div>
      <p>
        {'This environment contains '}
        <strong>{names.length}</strong>
        {' potentially sensitive variable(s):'}
      </p>
      <ul style={{ paddingLeft: 20 }}>
        {names.slice(0, SENSITIVE_NAMES_SHOWN).map((name) => (
          <li key={name}>
            <Text code>{name}</Text>
          </li>
        ))}
      </ul>
      {names.length > SENSITIVE_NAMES_SHOWN && <p>{`...and ${names.length - SENSITIVE_NAMES_SHOWN} more`}</p>}
      <p>
        {'The exported .env file will contain '}
        <strong>actual values</strong>
        {'. Do not share this file publicly or commit it to version control.'}
      </p>
    </div>
  );
}

interface EnvironmentListProps {
  environments: Environment[];
  listed: Environment[];
  activeId: string | null;
  searchTerm: string;
  colors: EnvironmentPanelColors;
  onActivate: (id: string) => void;
  onEdit: (env: Environment) => void;
  onDelete: (id: string) => void;
  onNew: () => void;
  onCreateFirst: () => void;
}

const EnvironmentList = memo(function EnvironmentList({
  environments,
  listed,
  activeId,
  searchTerm,
  colors,
  onActivate,
  onEdit,
  onDelete,
  onNew,
  onCreateFirst,
}: EnvironmentListProps) {
  if (listed.length === 0) {
    if (searchTerm) {
      return (
        <div style={{ padding: 16, textAlign: 'center' }}>
          <Text type="secondary">{`No environments matching "${searchTerm}"`}</Text>
        </div>
      );
    }
    if (environments.length === 0) {
      return (
        <div style={{ padding: 24, textAlign: 'center' }}>
          <EnvironmentOutlined style={{ fontSize: 32, color: '#8c8c8c' }} />
          <div style={{ margin: '8px 0 16px' }}>
            <Text type="secondary">No environments created yet</Text>
          </div>
          <Button type="primary" icon={<PlusOutlined />} onClick={onCreateFirst}>
            Create First Environment
          </Button>
        </div>
      );
    }
  }

  return (
    <div className="environment-list">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
        <Text strong>{environmentCountLabel(listed.length)}</Text>
        <Button type="primary" size="small" icon={<PlusOutlined />} onClick={onNew}>
          New
        </Button>
      </div>
      {listed.map((env) => {
        const active = env.id === activeId;
        const stop = (action: () => void) => (e: MouseEvent) => {
          e.stopPropagation();
          action();
        };
        return (
          <div
            key={env.id}
            className={active ? 'environment-item active' : 'environment-item'}
            style={{
              background: colors.cardBackground,
              borderColor: colors.cardBorder,
              outline: active ? '2px solid rgba(24, 144, 255, 0.2)' : undefined,
              cursor: 'pointer',
            }}
            onClick={() => onActivate(env.id)}
          >
            <div className="environment-item-content" style={{ minWidth: 0 }}>
              {active ? <CheckCircleFilled style={{ color: '#52c41a', flexShrink: 0 }} /> : <EnvironmentOutlined style={{ color: '#8c8c8c', flexShrink: 0 }} />}
              <div style={{ minWidth: 0 }}>
                <Text strong={active} ellipsis style={{ display: 'block' }}>
                  {shownText(env.name)}
                </Text>
                <Text type="secondary" style={{ fontSize: 12 }}>{`${Object.keys(env.variables).length} variables`}</Text>
              </div>
            </div>
            <div className="environment-item-actions" style={{ display: 'flex', alignItems: 'center', gap: 2, flexShrink: 0 }}>
              <HoverTooltip title="Edit Environment">
                <Button type="text" size="small" icon={<EditOutlined />} aria-label="Edit Environment" onClick={stop(() => onEdit(env))} />
              </HoverTooltip>
              <HoverTooltip title="Delete Environment">
                <Button type="text" size="small" danger icon={<DeleteOutlined />} aria-label="Delete Environment" onClick={stop(() => onDelete(env.id))} />
              </HoverTooltip>
              <HoverTooltip title={active ? 'Active Environment' : 'Set as Active'}>
                <Button type={active ? 'primary' : 'default'} size="small" onClick={stop(() => onActivate(env.id))}>
                  {active ? 'Active' : 'Set Active'}
                </Button>
              </HoverTooltip>
            </div>
          </div>
        );
      })}
    </div>
  );
});

export default EnvironmentPanel;
