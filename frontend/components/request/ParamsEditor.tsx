// The "Params" tab: query parameter rows and the URL they make.

import { memo, useDeferredValue, useEffect, useMemo, useState } from 'react';
import { Button, Input } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { commitHeldEdits } from './heldEdits';
import type { KeyValue } from '../../store/records';
import { nextTask } from '../../store/partedStorage';
import { OPEN_ROW_LIST_LENGTH, addQueryParam, removeQueryParam, updateQueryParam, selectRequestId, selectRequestParams, selectRequestUrl } from '../../store/requestSlice';
import { useTabSelector } from './tabPane';
import { RowTable, type RowColumn } from './RowTable';
import { HeldText, holdsTyping, rowEditPreparer, switchEnabledColumn } from './rowColumns';
import { paramsPreview, paramsPreviewSteps } from './urlBarRules';
import { WrappedText } from './WrappedText';

/** Lists longer than this have their preview built a part at a time, the page getting turns in between. */
const SLICED_PREVIEW_FROM = OPEN_ROW_LIST_LENGTH;
/** Page time a part of that work may take, about. */
const PREVIEW_SLICE_MS = 8;

/**
 * The preview of a long list: built in parts after the rows are drawn (a quarter of a million rows
 * took some 200 ms at once, after every key typed into a row), again for each change of the URL or
 * the rows, the earlier build dropped. Until it is built, the one before stays (null at first).
 */
function useSlicedPreview(on: boolean, requestId: string, url: string, params: readonly KeyValue[]): { requestId: string; text: string } | null {
  const [built, setBuilt] = useState<{ requestId: string; text: string } | null>(null);
  useEffect(() => {
    if (!on) return;
    let dropped = false;
    const steps = paramsPreviewSteps(url, params);
    void (async () => {
      for (;;) {
        const until = performance.now() + PREVIEW_SLICE_MS;
        let step = steps.next();
        while (!step.done && performance.now() < until) step = steps.next();
        if (step.done) {
          if (!dropped) setBuilt({ requestId, text: step.value });
          return;
        }
        await nextTask();
        if (dropped) return;
      }
    })();
    return () => {
      dropped = true;
    };
  }, [on, requestId, url, params]);
  return on ? built : null;
}

/**
 * The "Preview URL:" block, drawn in a render of its own after the rows: with thousands of rows its
 * text is tens of kilobytes, and building and laying it out with the rows made a load hold the
 * window that much longer. While another request is being loaded, the preview of the one before is
 * not shown. A long preview is laid out only as far as it is in view.
 */
const ParamsPreview = memo(function ParamsPreview({ requestId, url, params }: { requestId: string; url: string; params: readonly KeyValue[] }) {
  const shownId = useDeferredValue(requestId);
  const shownUrl = useDeferredValue(url);
  const shownParams = useDeferredValue(params);
  const sliced = shownParams.length > SLICED_PREVIEW_FROM;
  const whole = useMemo(() => (sliced ? null : paramsPreview(shownUrl, shownParams)), [sliced, shownUrl, shownParams]);
  const built = useSlicedPreview(sliced, shownId, shownUrl, shownParams);
  const preview = sliced ? (built?.requestId === requestId ? built.text : null) : whole;
  if (shownId !== requestId || preview === null || !shownParams.some((p) => p.enabled)) return null;
  return (
    <div className="params-preview" style={{ marginTop: 8 }}>
      <div className="preview-title">Preview URL:</div>
      <WrappedText className="preview-content" text={preview} />
    </div>
  );
});

export function ParamsEditor() {
  const dispatch = useAppDispatch();
  const requestId = useTabSelector(selectRequestId);
  const url = useTabSelector(selectRequestUrl);
  // The store's own list: the table reads only the rows it draws, by their place.
  const params = useTabSelector(selectRequestParams);

  const store = useStore<RootState>();
  const update = (index: number, param: KeyValue) => dispatch(updateQueryParam({ index, param }));
  // A row of a long list holds what is typed into it (see heldEdits.ts); a change made otherwise
  // starts from the rows as they are now.
  const hold = holdsTyping(params);
  const rowsNow = () => store.getState().request.params;
  const current = (index: number) => rowsNow()[index];
  const prepare = rowEditPreparer(rowsNow);

  const columns: RowColumn[] = [
    switchEnabledColumn((index) => params[index], update, rowsNow),
    {
      title: 'Key',
      key: 'key',
      render: (index) => (
        <HeldText value={params[index].key} hold={hold} commit={(key) => update(index, { ...current(index), key })} prepare={prepare}>
          {({ text, change, leave }) => <Input placeholder="Parameter name" value={text} onChange={(e) => change(e.target.value)} onBlur={leave} />}
        </HeldText>
      ),
    },
    {
      title: 'Value',
      key: 'value',
      render: (index) => (
        <HeldText value={params[index].value} hold={hold} commit={(value) => update(index, { ...current(index), value })} prepare={prepare}>
          {({ text, change, leave }) => <Input placeholder="Parameter value" value={text} onChange={(e) => change(e.target.value)} onBlur={leave} />}
        </HeldText>
      ),
    },
    {
      title: 'Actions',
      key: 'actions',
      width: 80,
      render: (index) => (
        <HoverTooltip title="Delete parameter">
          <Button
            aria-label="Delete parameter"
            danger
            type="text"
            icon={<DeleteOutlined />}
            onClick={() => {
              commitHeldEdits();
              dispatch(removeQueryParam(index));
            }}
          />
        </HoverTooltip>
      ),
    },
  ];

  return (
    <div className="params-editor">
      <div className="params-toolbar" style={{ marginBottom: 8 }}>
        <Button
          type="primary"
          icon={<PlusOutlined />}
          onClick={() => {
            commitHeldEdits();
            dispatch(addQueryParam({ key: `param_${params.length + 1}`, value: '', enabled: true }));
          }}
        >
          Add Parameter
        </Button>
      </div>
      <RowTable className="params-table" rows={params} columns={columns} />
      <ParamsPreview requestId={requestId} url={url} params={params} />
    </div>
  );
}

export default ParamsEditor;
