// The texts of the single-file exports: the collection and request envelopes (JSON), the cURL
// command of one request and the bash script of a whole collection. Pure: the service that saves
// them is services/collectionExport.ts.

import type { Collection, CollectionItem, Request, RequestItem } from '../store/records';
import { isFolder } from '../store/records';
import { generateCurl } from './curlGenerator';
import { exportFileName } from './exportFileName';

export const COLLECTION_ENVELOPE_TYPE = 'pelmora_collection';
export const REQUEST_ENVELOPE_TYPE = 'tolvan_request';
export const ENVELOPE_VERSION = '1.0';

export interface CollectionEnvelope {
  version: string;
  type: typeof COLLECTION_ENVELOPE_TYPE;
  id: string;
  name: string;
  description?: string;
  items: CollectionItem[];
  metadata: { exported: string };
}

export interface RequestEnvelope {
  version: string;
  type: typeof REQUEST_ENVELOPE_TYPE;
  id: string;
  name: string;
  request: Request;
  metadata: { exported: string };
}

export type RequestCurlScript = string;
export type CollectionCurlScript = string;

/** A text ready to be saved: its content, file name and type. */
export interface ExportFile {
  text: string;
  fileName: string;
  type: string;
}

/** The request items in depth-first order, a folder's items in place of the folder. */
export function flattenRequestItems(items: readonly CollectionItem[] | undefined | null): RequestItem[] {
  const out: RequestItem[] = [];
  const walk = (list: readonly CollectionItem[] | undefined | null) => {
    for (const item of list ?? []) {
      if (!item) continue;
      if (isFolder(item)) walk(item.items);
      else out.push(item);
    }
  };
  walk(items);
  return out;
}

export function collectionEnvelope(collection: Collection, now: Date = new Date()): CollectionEnvelope {
  const envelope: CollectionEnvelope = {
    version: ENVELOPE_VERSION,
    type: COLLECTION_ENVELOPE_TYPE,
    id: collection.id,
    name: collection.name,
    items: collection.items,
    metadata: { exported: now.toISOString() },
  };
  if (collection.description != null && collection.description !== '') {
    // Members in the file's order: description before items.
    return {
      version: envelope.version,
      type: envelope.type,
      id: envelope.id,
      name: envelope.name,
      description: collection.description,
      items: envelope.items,
      metadata: envelope.metadata,
    };
  }
  return envelope;
}

export function requestEnvelope(item: RequestItem, now: Date = new Date()): RequestEnvelope {
  return {
    version: ENVELOPE_VERSION,
    type: REQUEST_ENVELOPE_TYPE,
    id: item.id,
    name: item.name,
    request: item.request,
    metadata: { exported: now.toISOString() },
  };
}

export function collectionJsonFile(collection: Collection, now?: Date): ExportFile {
  return {
    text: JSON.stringify(collectionEnvelope(collection, now), null, 2),
    fileName: exportFileName(collection.name, '_tolvan.json', 'collection'),
    type: 'application/json',
  };
}

export function requestJsonFile(item: RequestItem, now?: Date): ExportFile {
  return {
    text: JSON.stringify(requestEnvelope(item, now), null, 2),
    fileName: exportFileName(item.name, '_tolvan.json', 'request'),
    type: 'application/json',
  };
}

/** A comment line of a script: line breaks and other control characters would end it early. */
export function commentLine(text: string): string {
  return `# ${String(text ?? '').replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ')}`;
}

function unixCurl(request: Request): string {
  return generateCurl(request, { multiLine: true, shell: 'unix' });
}

/** The item's block of the collection script, or "" when it has no request or URL or cannot be written. */
export function curlScriptBlock(item: RequestItem): string {
  if (!item?.request || !item.request.url) return '';
  try {
    return `${commentLine(item.name)}\n${unixCurl(item.request)}`;
  } catch {
    return '';
  }
}

/** The cURL command of one request item; null when there is nothing to write (no request or URL). */
export function requestCurlFile(item: RequestItem): ExportFile | null {
  if (!item?.request || !item.request.url) return null;
  let text: RequestCurlScript;
  try {
    text = unixCurl(item.request);
  } catch {
    return null;
  }
  return { text, fileName: exportFileName(item.name, '.sh', 'request'), type: 'text/plain' };
}

/** The bash script of a collection; null when no request item has a command to write. */
export function collectionCurlFile(collection: Collection): ExportFile | null {
  const items = flattenRequestItems(collection.items);
  const blocks = items.map(curlScriptBlock).filter((b) => b !== '');
  if (blocks.length === 0) return null;
  const head = ['#!/bin/bash', commentLine(collection.name), '# Exported from Korvanex', `# Total requests: ${items.length}`, ''];
  const text: CollectionCurlScript = `${head.join('\n')}\n${blocks.join('\n\n')}`;
  return { text, fileName: exportFileName(collection.name, '_curl.sh', 'collection'), type: 'text/plain' };
}
