// Native dialogs of the shell: file and folder pickers, save picker and message boxes.

import { invoke } from './shell';

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, e.g. "json". */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
}

export interface AskDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

type OpenResult<T extends OpenDialogOptions> = T['multiple'] extends true ? string[] | null : string | null;

/** Opens a file or folder picker: one absolute path (a list with `multiple`), or null when cancelled. */
export function open<T extends OpenDialogOptions>(options: T = {} as T): Promise<OpenResult<T>> {
  return invoke<OpenResult<T>>('plugin:dialog|open', { options });
}

/** Opens a save picker: the chosen absolute path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options });
}

function messageArgs(text: string, options?: string | AskDialogOptions): Record<string, unknown> {
  const o = typeof options === 'string' ? { title: options } : (options ?? {});
  return { message: text, ...o };
}

/** Shows a message box with one button. */
export async function message(text: string, options?: string | MessageDialogOptions): Promise<void> {
  await invoke('plugin:dialog|message', messageArgs(text, options));
}

/** Asks a yes/no question; true when the user agreed. */
export async function ask(text: string, options?: string | AskDialogOptions): Promise<boolean> {
  return (await invoke<boolean>('plugin:dialog|ask', messageArgs(text, options))) === true;
}
